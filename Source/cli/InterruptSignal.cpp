#include "cli/InterruptSignal.h"

#include <csignal>

namespace valso::zodi::cli
{
namespace
{
volatile std::sig_atomic_t raised = 0;

void noteInterrupt (int)
{
    raised = 1;
}
} // namespace

InterruptSignal::InterruptSignal()
{
    raised = 0;
    std::signal (SIGINT, noteInterrupt);
}

InterruptSignal::~InterruptSignal()
{
    std::signal (SIGINT, SIG_DFL);
}

bool InterruptSignal::wasRaised() noexcept
{
    return raised != 0;
}

} // namespace valso::zodi::cli
