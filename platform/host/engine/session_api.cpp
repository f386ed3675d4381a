// The session functions custom actions call, over session handles.  Each
// looks up the session behind the handle and calls into the engine.
#include "common/text.h"
#include "engine/actions.h"
#include "engine/custom_action.h"
#include "engine/feature_change.h"
#include "engine/messages.h"
#include "engine/sequence.h"
#include "engine/session.h"
#include "msi/buffer_protocol.h"
#include "msi/record.h"

namespace winhost::engine {
namespace {

std::shared_ptr<SessionHandle> Lookup(win::MSIHANDLE install) { return msi::FindHandleOf<SessionHandle>(install); }

// A deferred action reads only the properties copied into its CallMode, never the session's live
// table, so a name missing from that copy yields whatever Get returns for a missing name, not the
// session's value; an immediate action reads the session directly.
std::u16string ReadProperty(const SessionHandle& handle, std::u16string_view name) {
  if (handle.mode.deferred_properties) return handle.mode.deferred_properties->Get(name);
  return handle.session->Property(name);
}

// Feature and component states may be asked for and changed only once
// costing has decided them.
win::UINT GetState(Session& session, std::map<std::u16string, ItemState, std::less<>>& items, std::u16string_view name,
                   win::INSTALLSTATE* installed, win::INSTALLSTATE* action, win::UINT unknown) {
  // The lock keeps this read consistent with any writer that holds states_lock; both out-pointers
  // are optional, so a caller may ask for only the installed state or only the action.
  std::lock_guard guard(session.states_lock);
  const auto it = items.find(name);
  // An unknown name returns the caller's code (ERROR_UNKNOWN_FEATURE or ERROR_UNKNOWN_COMPONENT)
  // and leaves both outputs untouched.
  if (it == items.end()) return unknown;
  if (installed) *installed = static_cast<win::INSTALLSTATE>(it->second.installed);
  if (action) *action = static_cast<win::INSTALLSTATE>(it->second.action);
  return win::ERROR_SUCCESS;
}

win::UINT SetState(Session& session, std::map<std::u16string, ItemState, std::less<>>& items, std::u16string_view name,
                   win::INSTALLSTATE state, win::UINT unknown) {
  // Until costing is finalized the call fails with ERROR_FUNCTION_FAILED without checking the
  // state or looking up the name.
  if (!session.costing_finalized) return win::ERROR_FUNCTION_FAILED;
  // Only the six install states listed are accepted; any other value is rejected before the lock
  // is taken.
  if (state != win::INSTALLSTATE_ABSENT && state != win::INSTALLSTATE_LOCAL && state != win::INSTALLSTATE_SOURCE &&
      state != win::INSTALLSTATE_ADVERTISED && state != win::INSTALLSTATE_DEFAULT && state != win::INSTALLSTATE_UNKNOWN)
    return win::ERROR_INVALID_PARAMETER;
  std::lock_guard guard(session.states_lock);
  const auto it = items.find(name);
  if (it == items.end()) return unknown;
  // Everything is installed locally here: "the default" and "from source"
  // both mean local.
  const bool local = state == win::INSTALLSTATE_DEFAULT || state == win::INSTALLSTATE_SOURCE;
  // Example: INSTALLSTATE_SOURCE or INSTALLSTATE_DEFAULT is stored as INSTALLSTATE_LOCAL, while
  // ABSENT, ADVERTISED and UNKNOWN are stored as given; only the action changes, and the installed
  // state stays as it was.
  it->second.action = local ? win::INSTALLSTATE_LOCAL : state;
  // The address comparison tells the feature map from the component map: only a feature's new
  // action is passed on through CarryFeatureAction, and it runs while states_lock is still held.
  if (&items == &session.features) CarryFeatureAction(session, name);
  return win::ERROR_SUCCESS;
}

}  // namespace
}  // namespace winhost::engine

namespace win {

using winhost::engine::Lookup;

namespace {

// The feature and component calls: a session and a name, or the error; no
// exception leaves the installer.
template <typename Work>
UINT WithNamedItem(MSIHANDLE install, LPCWSTR name, Work work) {
  // Both checks run before the work, so ERROR_INVALID_HANDLE wins over ERROR_INVALID_PARAMETER
  // when both apply, and an exception from the lookup or the work becomes ERROR_FUNCTION_FAILED.
  try {
    const auto handle = Lookup(install);
    if (!handle) return ERROR_INVALID_HANDLE;
    if (!name) return ERROR_INVALID_PARAMETER;
    return work(*handle->session, common::View(name));
  } catch (...) {
    return ERROR_FUNCTION_FAILED;
  }
}

}  // namespace

UINT MsiGetPropertyW(MSIHANDLE install, LPCWSTR name, LPWSTR buffer, DWORD* size) {
  try {
    const auto handle = Lookup(install);
    if (!handle) return ERROR_INVALID_HANDLE;
    if (!name) return ERROR_INVALID_PARAMETER;
    // The value comes through ReadProperty, so a deferred action sees only its own copied
    // properties; CopyOut then fills the caller's buffer and size.
    return winhost::msi::CopyOut(winhost::engine::ReadProperty(*handle, common::View(name)), buffer, size);
  } catch (...) {
    return ERROR_FUNCTION_FAILED;  // no exception leaves the installer
  }
}

UINT MsiSetPropertyW(MSIHANDLE install, LPCWSTR name, LPCWSTR value) {
  try {
    const auto handle = Lookup(install);
    if (!handle) return ERROR_INVALID_HANDLE;
    // An empty name is rejected here, while MsiGetPropertyW accepts one.
    if (!name || !*name) return ERROR_INVALID_PARAMETER;
    // A deferred action's change goes only into its own copy of the properties: it is not logged
    // and the session's table does not see it.
    if (handle->mode.deferred_properties) {
      handle->mode.deferred_properties->Set(common::View(name), common::View(value));
      return ERROR_SUCCESS;
    }
    // An immediate action's change goes through SetProperty, which records it in a verbose log.
    handle->session->SetProperty(common::View(name), common::View(value));
    return ERROR_SUCCESS;
  } catch (...) {
    return ERROR_FUNCTION_FAILED;  // no exception leaves the installer
  }
}

BOOL MsiGetMode(MSIHANDLE install, MSIRUNMODE mode) {
  try {
    const auto handle = Lookup(install);
    if (!handle) return FALSE;
    const auto& session = *handle->session;
    // The first three answers come from how the custom action was called; the rest are read from
    // the session's properties, log and run at the moment of the call, so MAINTENANCE is true once
    // Installed holds any text and ROLLBACKENABLED only while DISABLEROLLBACK is empty.
    switch (mode) {
      case MSIRUNMODE_SCHEDULED: return handle->mode.scheduled;
      case MSIRUNMODE_ROLLBACK: return handle->mode.rollback;
      case MSIRUNMODE_COMMIT: return handle->mode.commit;
      case MSIRUNMODE_LOGENABLED: return session.Log().IsOpen();
      case MSIRUNMODE_ADMIN: return session.Property(u"ACTION") == u"ADMIN";
      case MSIRUNMODE_MAINTENANCE: return !session.Property(u"Installed").empty();
      case MSIRUNMODE_ROLLBACKENABLED: return session.Property(u"DISABLEROLLBACK").empty();
      case MSIRUNMODE_OPERATIONS: return TRUE;
      case MSIRUNMODE_REBOOTATEND: return session.Run().reboot_at_end.load();
      // Any mode not listed answers FALSE, the same answer as an unknown handle or a mode that is
      // off.
      default: return FALSE;
    }
  } catch (...) {
    return FALSE;  // no exception leaves the installer
  }
}

INT MsiProcessMessage(MSIHANDLE install, INSTALLMESSAGE kind, MSIHANDLE record) {
  try {
    const auto handle = Lookup(install);
    const auto message = winhost::msi::FindHandleOf<winhost::msi::Record>(record);
    // -1 covers both an unknown session handle and an unknown record handle.
    if (!handle || !message) return -1;
    return winhost::engine::ProcessMessage(*handle->session, kind, *message);
  } catch (...) {
    return -1;  // no exception leaves the installer
  }
}

UINT MsiSequenceW(MSIHANDLE install, LPCWSTR table, INT mode) {
  try {
    const auto handle = Lookup(install);
    if (!handle) return ERROR_INVALID_HANDLE;
    if (!table || !*table) return ERROR_INVALID_PARAMETER;
    // A deferred action may not run a sequence, and MsiDoActionW below refuses it the same way;
    // the table must also exist in the package, looked up by its UTF-8 name.
    if (handle->mode.deferred_properties) return ERROR_FUNCTION_FAILED;  // not from the script
    const std::u16string name(common::View(table));
    if (!handle->session->Pkg().HasTable(common::ToUtf8(name))) return ERROR_INVALID_TABLE;
    return winhost::engine::RunSequence(*handle->session, name, false);
  } catch (...) {
    return ERROR_FUNCTION_FAILED;  // no exception leaves the installer
  }
}

UINT MsiDoActionW(MSIHANDLE install, LPCWSTR action) {
  try {
    const auto handle = Lookup(install);
    if (!handle) return ERROR_INVALID_HANDLE;
    if (!action || !*action) return ERROR_INVALID_PARAMETER;
    if (handle->mode.deferred_properties) return ERROR_FUNCTION_FAILED;
    const UINT result = winhost::engine::DoAction(*handle->session, common::View(action));
    // DoAction's ERROR_NO_MORE_ITEMS is reported to the custom action as success; every other
    // result passes through unchanged.
    return result == ERROR_NO_MORE_ITEMS ? ERROR_SUCCESS : result;
  } catch (...) {
    return ERROR_FUNCTION_FAILED;  // no exception leaves the installer
  }
}

UINT MsiGetFeatureStateW(MSIHANDLE install, LPCWSTR feature, INSTALLSTATE* installed, INSTALLSTATE* action) {
  return WithNamedItem(install, feature, [&](winhost::engine::Session& session, std::u16string_view name) {
    // The four feature and component calls differ only in which map they use and in the error code
    // for an unknown name.
    return winhost::engine::GetState(session, session.features, name, installed, action, ERROR_UNKNOWN_FEATURE);
  });
}

UINT MsiSetFeatureStateW(MSIHANDLE install, LPCWSTR feature, INSTALLSTATE state) {
  return WithNamedItem(install, feature, [&](winhost::engine::Session& session, std::u16string_view name) {
    return winhost::engine::SetState(session, session.features, name, state, ERROR_UNKNOWN_FEATURE);
  });
}

UINT MsiGetComponentStateW(MSIHANDLE install, LPCWSTR component, INSTALLSTATE* installed, INSTALLSTATE* action) {
  return WithNamedItem(install, component, [&](winhost::engine::Session& session, std::u16string_view name) {
    return winhost::engine::GetState(session, session.components, name, installed, action,
                                     ERROR_UNKNOWN_COMPONENT);
  });
}

UINT MsiSetComponentStateW(MSIHANDLE install, LPCWSTR component, INSTALLSTATE state) {
  return WithNamedItem(install, component, [&](winhost::engine::Session& session, std::u16string_view name) {
    return winhost::engine::SetState(session, session.components, name, state, ERROR_UNKNOWN_COMPONENT);
  });
}

MSIHANDLE MsiGetActiveDatabase(MSIHANDLE install) {
  try {
    const auto handle = Lookup(install);
    if (!handle) return 0;
    // Each call adds a new handle for the package's database; 0 means an unknown session or a
    // failure.
    return winhost::msi::AddHandle(handle->session->Pkg().Database());
  } catch (...) {
    return 0;  // no exception leaves the installer
  }
}

UINT MsiFormatRecordW(MSIHANDLE install, MSIHANDLE record, LPWSTR buffer, DWORD* size) {
  try {
    const auto message = winhost::msi::FindHandleOf<winhost::msi::Record>(record);
    if (!message) return ERROR_INVALID_HANDLE;
    // An install handle of 0 formats the record with no session context, but a nonzero handle that
    // names no session is an error rather than a fallback to no context.
    const auto handle = install ? Lookup(install) : nullptr;
    if (install && !handle) return ERROR_INVALID_HANDLE;
    const winhost::engine::FormatContext* context = handle ? handle->session.get() : nullptr;
    return winhost::msi::CopyOut(winhost::engine::FormatRecord(*message, context), buffer, size);
  } catch (...) {
    return ERROR_FUNCTION_FAILED;  // no exception leaves the installer
  }
}

}  // namespace win
