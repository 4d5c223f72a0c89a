// The program's file version, written once: the resource script's version
// record, the manifest (read by res/CMakeLists.txt) and sondar-cli --version
// all take it from here. Plain preprocessor definitions, because the
// resource compiler reads this file too.
#pragma once

#define SONDAR_VERSION_MAJOR 2
#define SONDAR_VERSION_MINOR 1
#define SONDAR_VERSION_PATCH 2
#define SONDAR_VERSION_BUILD 0

// "2.1.2.0", as one string literal for the resource compiler.
#define SONDAR_TEXT_OF(a, b, c, d) #a "." #b "." #c "." #d
#define SONDAR_VERSION_TEXT_OF(a, b, c, d) SONDAR_TEXT_OF(a, b, c, d)
#define SONDAR_VERSION_TEXT \
    SONDAR_VERSION_TEXT_OF(SONDAR_VERSION_MAJOR, SONDAR_VERSION_MINOR, SONDAR_VERSION_PATCH, SONDAR_VERSION_BUILD)
