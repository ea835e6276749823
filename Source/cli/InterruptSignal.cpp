#include "cli/InterruptSignal.h"

#include "cli/ExitCode.h"

#include <csignal>
#include <unistd.h>

namespace valso::zodi::cli
{
namespace
{
volatile std::sig_atomic_t deferred = 0;
volatile std::sig_atomic_t raised = 0;

void onInterrupt (int)
{
    if (deferred == 0)
        ::_exit (ExitCode::interrupted);

    raised = 1;
}
} // namespace

InterruptSignal::InterruptSignal()
{
    deferred = 0;
    raised = 0;
    std::signal (SIGINT, onInterrupt);
}

InterruptSignal::~InterruptSignal()
{
    std::signal (SIGINT, SIG_DFL);
}

void InterruptSignal::deferToOperation() noexcept
{
    deferred = 1;
}

bool InterruptSignal::wasRaised() noexcept
{
    return raised != 0;
}

} // namespace valso::zodi::cli
