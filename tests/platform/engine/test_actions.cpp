// A custom-action library for the engine's tests: each export exercises one
// part of what a custom action may ask of its session.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "win/errors.h"
#include "win/msi.h"

namespace {

std::u16string Get(win::MSIHANDLE session, const char16_t* name) {
  // The buffer protocol: ask with a small buffer, then with the size given.
  std::u16string value(8, u'\0');
  win::DWORD size = static_cast<win::DWORD>(value.size());
  win::UINT result = win::MsiGetPropertyW(session, name, value.data(), &size);
  if (result == win::ERROR_MORE_DATA) {
    value.assign(size + 1, u'\0');
    size = static_cast<win::DWORD>(value.size());
    result = win::MsiGetPropertyW(session, name, value.data(), &size);
  }
  if (result != win::ERROR_SUCCESS) return u"<error>";
  value.resize(size);
  return value;
}

void Set(win::MSIHANDLE session, const char16_t* name, const std::u16string& value) {
  win::MsiSetPropertyW(session, name, value.c_str());
}

int Send(win::MSIHANDLE session, int kind, std::initializer_list<std::u16string> texts, int field0_template = 0) {
  const win::MSIHANDLE record = win::MsiCreateRecord(static_cast<win::UINT>(texts.size()));
  unsigned field = field0_template ? 0 : 1;
  for (const auto& text : texts) win::MsiRecordSetStringW(record, field++, text.c_str());
  const int answer = win::MsiProcessMessage(session, static_cast<win::INSTALLMESSAGE>(kind), record);
  win::MsiCloseHandle(record);
  return answer;
}

int SendNumbers(win::MSIHANDLE session, int kind, std::initializer_list<int> numbers) {
  const win::MSIHANDLE record = win::MsiCreateRecord(static_cast<win::UINT>(numbers.size()));
  unsigned field = 1;
  for (int n : numbers) win::MsiRecordSetInteger(record, field++, n);
  const int answer = win::MsiProcessMessage(session, static_cast<win::INSTALLMESSAGE>(kind), record);
  win::MsiCloseHandle(record);
  return answer;
}

std::u16string Flag(bool value) { return value ? u"1" : u"0"; }

}  // namespace

extern "C" {

// Reads INPUT (also a long one), writes OUTPUT, removes REMOVEME, records
// the run modes, and sends one message of every kind.
unsigned ReadWrite(win::MSIHANDLE session) {
  const std::u16string input = Get(session, u"INPUT");
  Set(session, u"OUTPUT", u"seen:" + input);
  Set(session, u"INPUTLENGTH", common::ToDecimal(static_cast<std::int64_t>(input.size())));
  win::MsiSetPropertyW(session, u"REMOVEME", u"");
  Set(session, u"MODES", Flag(win::MsiGetMode(session, win::MSIRUNMODE_SCHEDULED)) +
                             Flag(win::MsiGetMode(session, win::MSIRUNMODE_ROLLBACK)) +
                             Flag(win::MsiGetMode(session, win::MSIRUNMODE_COMMIT)));
  Send(session, win::INSTALLMESSAGE_ACTIONSTART, {u"ReadWriteStep", u"Reading and writing", u"[1]"});
  Send(session, win::INSTALLMESSAGE_ACTIONDATA, {u"Step data line"});
  SendNumbers(session, win::INSTALLMESSAGE_PROGRESS, {0, 100, 0, 0});
  SendNumbers(session, win::INSTALLMESSAGE_PROGRESS, {2, 40, 0, 0});
  SendNumbers(session, win::INSTALLMESSAGE_PROGRESS, {1, 15, 1, 0});  // each data line moves the bar
  Send(session, win::INSTALLMESSAGE_ACTIONDATA, {u"Second data line"});
  SendNumbers(session, win::INSTALLMESSAGE_COMMONDATA, {2, 1});
  Send(session, win::INSTALLMESSAGE_INFO, {u"Info line from the action"});
  Send(session, win::INSTALLMESSAGE_WARNING, {u"Warning line from the action"}, 1);
  Send(session, win::INSTALLMESSAGE_USER, {u"User line from the action"}, 1);
  const int answer = Send(session, win::INSTALLMESSAGE_ERROR | 0x10, {u"Error line from the action"}, 1);
  Set(session, u"ERRORANSWER", common::ToDecimal(answer));
  const win::MSIHANDLE bad = 0;
  Set(session, u"BADRECORD", common::ToDecimal(win::MsiProcessMessage(session, win::INSTALLMESSAGE_INFO, bad)));
  return win::ERROR_SUCCESS;
}

unsigned Fail(win::MSIHANDLE) { return win::ERROR_INSTALL_FAILURE; }
unsigned UserExit(win::MSIHANDLE) { return win::ERROR_INSTALL_USEREXIT; }

// A real invalid access, not one the sanitizers would stop first.
__attribute__((no_sanitize("address", "undefined"))) unsigned Crash(win::MSIHANDLE) {
  volatile int* nowhere = reinterpret_cast<volatile int*>(static_cast<std::uintptr_t>(16));
  *nowhere = 1;
  return 0;
}

// Appends "<label> scheduled=<0|1> rollback=<0|1> data=<CustomActionData>
// product=<ProductCode> other=<OTHER>" to the file named by the data's
// first ';' field; the label is the second field.
unsigned Record(win::MSIHANDLE session) {
  const std::u16string data = Get(session, u"CustomActionData");
  const auto semicolon = data.find(u';');
  const std::string file = common::ToUtf8(data.substr(0, semicolon));
  const std::u16string label = semicolon == std::u16string::npos ? u"" : data.substr(semicolon + 1);
  std::FILE* out = std::fopen(file.c_str(), "a");
  if (!out) return win::ERROR_INSTALL_FAILURE;
  const std::u16string line = label + u" scheduled=" + Flag(win::MsiGetMode(session, win::MSIRUNMODE_SCHEDULED)) +
                              u" rollback=" + Flag(win::MsiGetMode(session, win::MSIRUNMODE_ROLLBACK)) +
                              u" commit=" + Flag(win::MsiGetMode(session, win::MSIRUNMODE_COMMIT)) +
                              u" product=" + Get(session, u"ProductCode") + u" other=" + Get(session, u"OTHER") + u"\n";
  std::fputs(common::ToUtf8(line).c_str(), out);
  std::fclose(out);
  return label == u"fail" ? win::ERROR_INSTALL_FAILURE : win::ERROR_SUCCESS;
}

// Moves the progress bar from 0 to 100 in steps of 10, noting in STEPS how
// far it got before the installer answered IDCANCEL.
unsigned SlowProgress(win::MSIHANDLE session) {
  SendNumbers(session, win::INSTALLMESSAGE_PROGRESS, {0, 100, 0, 0});
  int steps = 0;
  for (; steps < 10; ++steps) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (SendNumbers(session, win::INSTALLMESSAGE_PROGRESS, {2, 10, 0, 0}) == 2 /* IDCANCEL */) {
      ++steps;
      break;
    }
  }
  Set(session, u"STEPS", common::ToDecimal(steps));
  return win::ERROR_SUCCESS;
}

// Runs the table named by SEQUENCETABLE, and reads and changes the states of
// the feature Main and the component Core.
unsigned SequenceAndStates(win::MSIHANDLE session) {
  const std::u16string table = Get(session, u"SEQUENCETABLE");
  Set(session, u"SEQUENCERESULT", common::ToDecimal(win::MsiSequenceW(session, table.c_str(), 0)));
  win::INSTALLSTATE installed = win::INSTALLSTATE_UNKNOWN, action = win::INSTALLSTATE_UNKNOWN;
  win::UINT r = win::MsiGetFeatureStateW(session, u"Main", &installed, &action);
  Set(session, u"FEATURESTATE", common::ToDecimal(r) + u":" + common::ToDecimal(installed) + u":" + common::ToDecimal(action));
  r = win::MsiSetFeatureStateW(session, u"Main", win::INSTALLSTATE_ABSENT);
  win::MsiGetFeatureStateW(session, u"Main", &installed, &action);
  Set(session, u"FEATURESET", common::ToDecimal(r) + u":" + common::ToDecimal(action));
  r = win::MsiGetComponentStateW(session, u"Core", &installed, &action);
  Set(session, u"COMPONENTSTATE", common::ToDecimal(r) + u":" + common::ToDecimal(installed) + u":" + common::ToDecimal(action));
  r = win::MsiSetComponentStateW(session, u"Core", win::INSTALLSTATE_LOCAL);
  Set(session, u"COMPONENTSET", common::ToDecimal(r));
  Set(session, u"UNKNOWNFEATURE", common::ToDecimal(win::MsiGetFeatureStateW(session, u"Nope", &installed, &action)));
  const win::MSIHANDLE database = win::MsiGetActiveDatabase(session);
  Set(session, u"HAVEDATABASE", Flag(database != 0));
  win::MsiCloseHandle(database);
  return win::ERROR_SUCCESS;
}

// Tries to start a second installation from inside this one.
unsigned NestedInstall(win::MSIHANDLE session) {
  const std::u16string package = Get(session, u"NESTEDPACKAGE");
  Set(session, u"NESTEDRESULT", common::ToDecimal(win::MsiInstallProductW(package.c_str(), u"")));
  return win::ERROR_SUCCESS;
}

// Moves the bar to 50 %, then waits (up to STOPTIMEOUT milliseconds) for the
// file STOPFILE that another action creates; returns ERROR_CANCELLED when it
// came, as a transfer stopped by Cancel does.
unsigned WaitForStop(win::MSIHANDLE session) {
  const std::string stop = common::ToUtf8(Get(session, u"STOPFILE"));
  const int timeout = std::stoi("0" + common::ToUtf8(Get(session, u"STOPTIMEOUT")));
  SendNumbers(session, win::INSTALLMESSAGE_PROGRESS, {0, 100, 0, 0});
  for (int i = 0; i < 5; ++i) SendNumbers(session, win::INSTALLMESSAGE_PROGRESS, {2, 10, 0, 0});
  for (int waited = 0; waited < timeout; waited += 10) {
    if (std::FILE* file = std::fopen(stop.c_str(), "r")) {
      std::fclose(file);
      Set(session, u"STOPPED", u"yes");
      return win::ERROR_CANCELLED;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Set(session, u"STOPPED", u"no");
  return win::ERROR_SUCCESS;
}

// Creates the file STOPFILE names; the text of CustomActionData goes in it.
unsigned Stop(win::MSIHANDLE session) {
  std::FILE* file = std::fopen(common::ToUtf8(Get(session, u"STOPFILE")).c_str(), "w");
  if (!file) return win::ERROR_INSTALL_FAILURE;
  std::fputs(common::ToUtf8(Get(session, u"CustomActionData")).c_str(), file);
  std::fclose(file);
  return win::ERROR_SUCCESS;
}

// Sends the messages ASKS lists ("type;text|type;text...", the type in
// decimal with its MB_ bits) and puts the answers into ANSWERS ("1,7,...").
unsigned Ask(win::MSIHANDLE session) {
  std::u16string answers;
  for (const std::u16string& item : common::Split(Get(session, u"ASKS"), u'|')) {
    const auto semicolon = item.find(u';');
    const int type = static_cast<int>(std::stoul("0" + common::ToUtf8(item.substr(0, semicolon))));
    const int answer = Send(session, type, {semicolon == std::u16string::npos ? u"" : item.substr(semicolon + 1)}, 1);
    answers += (answers.empty() ? u"" : u",") + common::ToDecimal(answer);
  }
  Set(session, u"ANSWERS", answers);
  return win::ERROR_SUCCESS;
}

// Sends the messages listed in RECORDS, "TYPE:F1,F2,...|TYPE:..." (TYPE
// decimal or 0x hex, the fields integers), 20 ms apart; the item "wait"
// sends empty increments until the installer answers IDCANCEL (at most five
// seconds), so that a cancel pressed meanwhile ends the installation.
unsigned Records(win::MSIHANDLE session) {
  for (const std::u16string& item : common::Split(Get(session, u"RECORDS"), u'|')) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (item == u"wait") {
      for (int i = 0; i < 250; ++i) {
        if (SendNumbers(session, win::INSTALLMESSAGE_PROGRESS, {2, 0, 0, 0}) == 2 /* IDCANCEL */) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      continue;
    }
    const auto colon = item.find(u':');
    const std::string type = common::ToUtf8(item.substr(0, colon));
    std::vector<int> fields;
    for (const std::u16string& field : common::Split(colon == std::u16string::npos ? u"" : item.substr(colon + 1), u','))
      fields.push_back(std::stoi(common::ToUtf8(field)));
    const win::MSIHANDLE record = win::MsiCreateRecord(static_cast<win::UINT>(fields.size()));
    for (std::size_t i = 0; i < fields.size(); ++i) win::MsiRecordSetInteger(record, static_cast<win::UINT>(i + 1), fields[i]);
    win::MsiProcessMessage(session, static_cast<win::INSTALLMESSAGE>(std::stoul(type, nullptr, 0)), record);
    win::MsiCloseHandle(record);
  }
  return win::ERROR_SUCCESS;
}

}  // extern "C"
