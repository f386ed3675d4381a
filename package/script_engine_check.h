// The check, run by every CMsiPackage construction, that the system's
// script engine is registered as a COM class; when it is not, its library's
// registration entry point is called.  Holds no OS code.
#pragma once

/// Silent and complete in itself: nothing is held afterwards.
void CheckScriptEngineRegistration();
