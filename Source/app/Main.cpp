#include "app/ZodiApplication.h"

START_JUCE_APPLICATION (valso::zodi::ZodiApplication)
