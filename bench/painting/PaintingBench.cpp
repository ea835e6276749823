// Times what the artwork costs at start and on every paint: decoding the resource, and
// painting the main component clipped to the artwork's square, at scale 1 and 2.
//
//   zodi-bench-painting [--rounds R]
#include "BinaryData.h"
#include "ui/MainComponent.h"

#include <iostream>

using namespace valso::zodi;

namespace
{
double averageMicroseconds (int rounds, const std::function<void()>& work)
{
    work(); // once beforehand: caches and first-use costs are not what is measured

    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (int i = 0; i < rounds; ++i)
        work();

    return (juce::Time::getMillisecondCounterHiRes() - start) * 1000.0 / rounds;
}
} // namespace

int main (int argc, char** argv)
{
    int rounds = 200;

    for (int i = 1; i + 1 < argc; i += 2)
        if (juce::String (argv[i]) == "--rounds")
            rounds = juce::jmax (1, juce::String (argv[i + 1]).getIntValue());

    juce::ScopedJuceInitialiser_GUI juce;

    // The component reads and writes its settings under HOME: keep them in a scratch folder.
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("zodi-bench-painting", {});
    scratch.createDirectory();
    setenv ("HOME", scratch.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", scratch.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    int size = 0;
    const auto* data = BinaryData::getNamedResource ("quorlaart_png", size);
    const auto decode = averageMicroseconds (juce::jmax (1, rounds / 20), [&] {
        juce::ignoreUnused (juce::Drawable::createFromImageData (data, (size_t) size));
    });

    double paintAt[3] {}; // microseconds per paint of the artwork's square, at scale 1 and 2

    {
        // A port on 127.0.0.1 that nothing listens on: the start-up refresh fails at once.
        MainComponent component ("http://127.0.0.1:9/v1");
        component.stopTimer();

        for (const auto scale : { 1, 2 })
        {
            juce::Image canvas (juce::Image::RGB, 940 * scale, 640 * scale, true);
            juce::Graphics g (canvas);
            g.addTransform (juce::AffineTransform::scale ((float) scale));
            // The artwork's square at the default size, so that the time is the artwork's
            // rather than the background's.
            g.reduceClipRegion (96, 271, 154, 154);
            paintAt[scale] = averageMicroseconds (rounds, [&] {
                component.paint (g);
            });
        }
    }

    scratch.deleteRecursively();

    std::cout << "artwork resource: " << size << " bytes, decoded in " << decode / 1000.0 << " ms\n"
              << "artwork square paint at scale 1: " << paintAt[1] << " us\n"
              << "artwork square paint at scale 2: " << paintAt[2] << " us\n";
    return 0;
}
