// The bodies of the library's exported custom actions.  Each takes the
// installer session handle and returns a Win32 code; none lets an exception
// out.  Holds no OS code.
#pragma once

#include "win/errors.h"
#include "win/msi.h"

namespace custom_actions {

/// Probes a location without fetching it; stores the location or its file
/// name in a result property.
unsigned LocateAction(win::MSIHANDLE session);
/// Fetches a location to a target or the temporary folder.
unsigned DownloadAction(win::MSIHANDLE session);
/// Download, then run the file and delete it.
unsigned DownloadExecAction(win::MSIHANDLE session);
/// The second half of DownloadExecAction; `downloaded` says whether the
/// Download half fetched the file.
unsigned DownloadExecBody(win::MSIHANDLE session, bool downloaded);
/// Asks a running download of the same product and session to stop.
unsigned CancelAction(win::MSIHANDLE session);
/// Runs another sequence table.
unsigned SequenceAction(win::MSIHANDLE session);
/// Requests an install state for a feature or a component.
unsigned SetFeatureStateAction(win::MSIHANDLE session);
unsigned SetComponentStateAction(win::MSIHANDLE session);
/// Parent folder and relative path of paths, into properties.
unsigned MakeParentPathAction(win::MSIHANDLE session);
unsigned MakeRelativePathAction(win::MSIHANDLE session);
/// Sets a property whose name is itself data.
unsigned SetPropertyIndirectAction(win::MSIHANDLE session);
/// Verifies the Authenticode signature of a file (action_verify_signature.cpp
/// over CSignedCode of signed_code.cpp).
unsigned VerifySignatureAction(win::MSIHANDLE session);

}  // namespace custom_actions
