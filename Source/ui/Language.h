#pragma once

namespace valso::zodi
{

/** The interface language. */
enum class Language
{
    english = 0,
    portuguese = 1
};

} // namespace valso::zodi
