// One installation (InstallRun) and its two sessions: the user-interface
// side (client) and the execute side (server), each with its own property
// table, as the installer keeps them.  A Session is what a session handle
// stands for.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/condition.h"
#include "engine/feature_states.h"
#include "engine/format.h"
#include "engine/log.h"
#include "engine/package.h"
#include "engine/properties.h"
#include "engine/script.h"
#include "engine/ui_handler.h"
#include "msi/handle_table.h"

namespace winhost::engine {

/// The progress bar's state, shared by both sessions.
struct ProgressBar {
  std::int64_t total = 0;
  std::int64_t done = 0;
  std::int64_t per_action_data = 0;  ///< ticks each action-data message adds
  bool backward = false;
  bool script = false;  ///< the reset said the installer is writing its script
  std::u16string action;
  std::u16string text;
  int Percent() const;
};

/// Everything one MsiInstallProductW call shares between its sessions.
struct InstallRun {
  std::shared_ptr<Package> package;
  std::u16string package_path;  ///< as the caller gave it
  InstallLog log;
  std::unique_ptr<UserInterfaceHandler> ui;  ///< null at the silent level
  win::INSTALLUILEVEL ui_level = win::INSTALLUILEVEL_NONE;
  /// The sequence tables the installation runs: the Admin ones for an
  /// administrative installation (ACTION=ADMIN).
  std::u16string ui_sequence = u"InstallUISequence";
  std::u16string execute_sequence = u"InstallExecuteSequence";
  std::atomic<bool> cancel_requested{false};
  Properties initial;  ///< standard, table and command-line properties

  std::mutex progress_lock;
  ProgressBar progress;

  /// The modeless dialog in view (the progress dialog) and whether its
  /// Cancel button has events to run on the user-interface side.
  std::mutex dialog_lock;
  std::u16string modeless_dialog;
  std::atomic<bool> cancel_through_dialog{false};
  /// Cancel was pressed; the user-interface thread carries out its events.
  std::atomic<bool> cancel_pressed{false};
  /// The package asked for a restart (ScheduleReboot, ForceReboot): a
  /// successful installation then answers 3010, as with REBOOT=Force.
  std::atomic<bool> reboot_at_end{false};
};

class Session : public ConditionContext, public FormatContext, public std::enable_shared_from_this<Session> {
 public:
  Session(std::shared_ptr<InstallRun> run, LogSide side) : run_(std::move(run)), side_(side) {}

  InstallRun& Run() const { return *run_; }
  const std::shared_ptr<InstallRun>& RunPointer() const { return run_; }
  const Package& Pkg() const { return *run_->package; }
  InstallLog& Log() const { return run_->log; }
  LogSide Side() const { return side_; }
  Properties& Props() { return properties_; }
  const Properties& Props() const { return properties_; }

  /// Sets a property, logging the change in a verbose log.
  void SetProperty(std::u16string_view name, std::u16string_view value);
  /// The value as the log may show it: the properties the package lists in
  /// MsiHiddenProperties (passwords and the like) are masked.
  std::u16string ForLog(std::u16string_view name, std::u16string_view value) const;

  /// Formats text with this session's properties.
  std::u16string Format(std::u16string_view text, FormatTarget target = FormatTarget::Display) const {
    return FormatText(text, this, nullptr, target);
  }

  // Features and components, filled by CostFinalize.
  mutable std::mutex states_lock;
  std::map<std::u16string, ItemState, std::less<>> features;
  std::map<std::u16string, ItemState, std::less<>> components;
  std::map<std::u16string, std::u16string, std::less<>> component_directories;
  /// ComponentIds that other products, or the machine for permanent ones,
  /// hold (shared_components.h).
  std::set<std::u16string> components_held_elsewhere;
  /// Components this installation lets go of while another client keeps
  /// them: left in place, no longer recorded as the product's.
  std::set<std::u16string, std::less<>> released_components;
  bool costing_finalized = false;
  /// RegisterProduct (or PublishProduct) has registered the product.
  bool product_registered = false;
  /// Registration records (RecordPart bits, action_publish.h) decided
  /// before the product itself was registered: written once it is.
  unsigned pending_records = 0;

  /// Deferred actions written between InstallInitialize and InstallFinalize.
  Script script;
  bool scripting = false;

  /// The action running now and its action-data template.
  std::mutex action_lock;
  std::u16string current_action;
  std::u16string current_template;

  // ConditionContext and FormatContext.
  std::u16string Property(std::u16string_view name) const override { return properties_.Get(name); }
  std::u16string Environment(std::u16string_view name) const override;
  std::optional<int> ComponentState(std::u16string_view name, bool installed) const override;
  std::optional<int> FeatureState(std::u16string_view name, bool installed) const override;
  std::optional<std::u16string> FilePath(std::u16string_view key) const override;
  std::optional<std::u16string> ComponentFolder(std::u16string_view key) const override;

 private:
  bool IsHidden(std::u16string_view name) const;

  std::shared_ptr<InstallRun> run_;
  LogSide side_;
  Properties properties_;
};

/// How a custom action was called: what MsiGetMode answers and, in a
/// deferred action, the few properties it may read.
struct CallMode {
  bool scheduled = false;
  bool rollback = false;
  bool commit = false;
  std::optional<Properties> deferred_properties;
};

/// What a session handle stands for.
class SessionHandle : public msi::MsiObject {
 public:
  SessionHandle(std::shared_ptr<Session> session, CallMode mode) : session(std::move(session)), mode(std::move(mode)) {}
  std::shared_ptr<Session> session;
  CallMode mode;
};

}  // namespace winhost::engine
