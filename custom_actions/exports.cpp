// The library's eleven entry points.  Each forwards the session handle to
// its action's body; no exception crosses this boundary.
#include "custom_actions/actions.h"

// Windows exports the decorated names through MsiDownload2.def; the host's
// shared object exports the plain names, which the host's GetProcAddress
// finds for "_Locate@4" and the like.
#if defined(_WIN32)
#define MSIDOWNLOAD2_EXPORT __stdcall
#else
#define MSIDOWNLOAD2_EXPORT __attribute__((visibility("default")))
#endif

namespace {

constexpr unsigned kInstallFailure = 1603;

unsigned Guarded(unsigned (*body)(win::MSIHANDLE), win::MSIHANDLE session) {
  try {
    return body(session);
  } catch (...) {
    return kInstallFailure;
  }
}

}  // namespace

extern "C" {

unsigned MSIDOWNLOAD2_EXPORT Locate(win::MSIHANDLE session) { return Guarded(custom_actions::LocateAction, session); }
unsigned MSIDOWNLOAD2_EXPORT Download(win::MSIHANDLE session) {
  return Guarded(custom_actions::DownloadAction, session);
}
unsigned MSIDOWNLOAD2_EXPORT DownloadExec(win::MSIHANDLE session) {
  return Guarded(custom_actions::DownloadExecAction, session);
}
unsigned MSIDOWNLOAD2_EXPORT Cancel(win::MSIHANDLE session) { return Guarded(custom_actions::CancelAction, session); }
unsigned MSIDOWNLOAD2_EXPORT VerifySignature(win::MSIHANDLE session) {
  return Guarded(custom_actions::VerifySignatureAction, session);
}
unsigned MSIDOWNLOAD2_EXPORT Sequence(win::MSIHANDLE session) {
  return Guarded(custom_actions::SequenceAction, session);
}
unsigned MSIDOWNLOAD2_EXPORT SetFeatureState(win::MSIHANDLE session) {
  return Guarded(custom_actions::SetFeatureStateAction, session);
}
unsigned MSIDOWNLOAD2_EXPORT SetComponentState(win::MSIHANDLE session) {
  return Guarded(custom_actions::SetComponentStateAction, session);
}
unsigned MSIDOWNLOAD2_EXPORT MakeParentPath(win::MSIHANDLE session) {
  return Guarded(custom_actions::MakeParentPathAction, session);
}
unsigned MSIDOWNLOAD2_EXPORT MakeRelativePath(win::MSIHANDLE session) {
  return Guarded(custom_actions::MakeRelativePathAction, session);
}
unsigned MSIDOWNLOAD2_EXPORT SetPropertyIndirect(win::MSIHANDLE session) {
  return Guarded(custom_actions::SetPropertyIndirectAction, session);
}

}  // extern "C"
