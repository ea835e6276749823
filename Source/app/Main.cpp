#include "app/ZodiApplication.h"

// Registers juce_CreateApplication and defines main(), which hands control to
// juce::JUCEApplicationBase::main (argc, argv).
START_JUCE_APPLICATION (valso::zodi::ZodiApplication)
