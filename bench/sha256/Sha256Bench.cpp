// Hashes one large file with InstallerService::verifyInstaller and with `openssl dgst -sha256`
// in the same run, and prints both throughputs and their ratio.
//
//   zodi-bench-sha256 [--size-mib N] [--rounds R] [--file PATH]
#include "installer/InstallerService.h"
#include "platform/FileDigest.h"

#include <iostream>

using namespace valso::zodi;

namespace
{
double secondsFor (const std::function<bool()>& work, bool& ok)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    ok = work();
    return (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
}

juce::String opensslDigest (const juce::File& file)
{
    juce::ChildProcess process;

    if (! process.start (juce::StringArray { "openssl", "dgst", "-sha256", "-r", file.getFullPathName() }))
        return {};

    const auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish (-1);
    return output.upToFirstOccurrenceOf (" ", false, false).trim().toLowerCase();
}
} // namespace

int main (int argc, char** argv)
{
    juce::int64 sizeMiB = 1024;
    int rounds = 3;
    juce::File file;

    for (int i = 1; i + 1 < argc; i += 2)
    {
        const juce::String option (argv[i]), value (argv[i + 1]);

        if (option == "--size-mib")
            sizeMiB = value.getLargeIntValue();
        else if (option == "--rounds")
            rounds = juce::jmax (1, value.getIntValue());
        else if (option == "--file")
            file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
    }

    const bool ownFile = file == juce::File();

    if (ownFile)
    {
        file = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zodi-bench-sha256", ".dmg", false);
        juce::FileOutputStream out (file);
        juce::HeapBlock<char> block (1 << 20);
        juce::Random random (42);

        for (juce::int64 i = 0; i < sizeMiB && out.openedOk(); ++i)
        {
            random.fillBitsRandomly (block.get(), 1 << 20);
            out.write (block.get(), 1 << 20);
        }

        out.flush();

        if (out.getStatus().failed())
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
    }

    const auto size = file.getSize();
    const auto expected = FileDigest::sha256Hex (file); // also warms the page cache
    double ours = 1e9, reference = 1e9;
    bool ok = true;

    for (int round = 0; round < rounds && ok; ++round)
    {
        bool verified = false, matched = false;
        ours = juce::jmin (ours, secondsFor ([&] {
                               return InstallerService::verifyInstaller (file, size, expected).wasOk();
                           },
                                             verified));
        reference = juce::jmin (reference, secondsFor ([&] {
                                    return opensslDigest (file) == expected;
                                },
                                                       matched));
        ok = verified && matched;
    }

    if (ownFile)
        file.deleteFile();

    if (! ok)
    {
        std::cerr << "the digests disagree (or openssl is missing)\n";
        return 1;
    }

    const auto mib = static_cast<double> (size) / (1024.0 * 1024.0);
    std::cout << "file:                " << mib << " MiB, best of " << rounds << " rounds\n"
              << "verifyInstaller:     " << mib / ours << " MiB/s\n"
              << "openssl dgst sha256: " << mib / reference << " MiB/s\n"
              << "ratio (ours/openssl): " << reference / ours << "x\n";
    return 0;
}
