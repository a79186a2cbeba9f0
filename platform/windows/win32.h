// The Win32 headers as this folder includes them: the lean set, so that the
// control codes winioctl.h would define as macros do not clash with our own
// names, and without the min and max macros.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
