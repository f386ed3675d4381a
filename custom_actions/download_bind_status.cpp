// The Download action's progress callback: ticks, paced texts and the
// cancel check at every data report.
#include "custom_actions/bind_status.h"
#include "custom_actions/cancel_protocol.h"
#include "custom_actions/data_fields.h"
#include "custom_actions/download_texts.h"
#include "custom_actions/msi_custom_action.h"
#include "win/kernel.h"

namespace custom_actions {

// The download is registered for the cancel protocol while this callback lives. The result of
// RegisterDownload is ignored, so a failed registration still lets the transfer run.
CMsiDownload2BindStatus::CMsiDownload2BindStatus(const CMsiCustomAction& action, std::int32_t ticks)
    : Action(action), progress_(ticks) {
  RegisterDownload(Action);
}

// The destructor runs inside the final Release, so no exception may leave it.
CMsiDownload2BindStatus::~CMsiDownload2BindStatus() {
  try {
    UnregisterDownload(Action);
  } catch (...) {
  }
}

void CMsiDownload2BindStatus::GetBindFlags(win::DWORD* bind_flags, win::BINDINFO* bind_info) {
  CDownloadBindStatusCallback::GetBindFlags(bind_flags, bind_info);
  AdjustDownloadBindFlags(bind_flags);
}

win::HRESULT CMsiDownload2BindStatus::OnStatus(win::ULONG progress, win::ULONG total, win::ULONG status,
                                               win::LPCWSTR status_text) {
  // A null status text becomes an empty view, which FormatText renders as an empty insert.
  const std::u16string_view text = status_text ? std::u16string_view(status_text) : std::u16string_view();
  switch (status) {
    case win::BINDSTATUS_FINDINGRESOURCE: {
      // Each lookup report permanently takes one tick from the budget. Once the budget is 0, the
      // tick is 0 and only the text goes out.
      const std::uint32_t tick = progress_.OnFindingResource();
      Action.ActionData(FormatText(u"Connecting with %1", {text}), static_cast<int>(tick));
      return win::S_OK;
    }
    case win::BINDSTATUS_BEGINDOWNLOADDATA:
    case win::BINDSTATUS_DOWNLOADINGDATA:
    case win::BINDSTATUS_ENDDOWNLOADDATA:
      ReportData(progress, total, status, text);
      // A cancel request is seen only at data reports. A request made while connecting therefore
      // takes effect at the first data status.
      return IsCancelRequested(Action) ? win::E_ABORT : win::S_OK;
    default:
      return win::S_OK;
  }
}

void CMsiDownload2BindStatus::ReportData(std::uint32_t progress, std::uint32_t total, std::uint32_t status,
                                         std::u16string_view text) {
  if (status == win::BINDSTATUS_BEGINDOWNLOADDATA) progress_.OnBeginData(win::GetTickCount());
  // At the end, progress is forced to the total, so the last text and the stored counts show the
  // whole file.
  if (status == win::BINDSTATUS_ENDDOWNLOADDATA) progress = total;
  StoreCounts(total, progress);

  // Begin and end reports always get a text. Middle reports are held back below kQuietBytes or
  // within kReportIntervalMs of the last text.
  if (progress_.TakeReportTurn(status, progress, win::GetTickCount())) {
    // Formed only when a text goes out: data reports come for every block.
    const std::u16string source = SourceText(text);
    const std::u16string done = SizeText(progress, total);
    const std::u16string size = SizeText(total, 0);
    Action.ActionData(source.empty() ? FormatText(u"Downloaded %2 of %3 of %1", {text, done, size})
                                     : FormatText(u"Downloaded %3 of %4 of %2 from %1", {source, FileNameOf(text), done, size}),
                      0);
  }
  // Worked example: with a budget of 10, none spent, and 512 of 2048 bytes received,
  // (5120+1024)/2048 = 3 ticks are due. At the end, every tick still left is taken.
  const std::uint32_t ticks = progress_.TakeTicks(progress, total, status == win::BINDSTATUS_ENDDOWNLOADDATA);
  if (ticks > 0) Action.ProgressTick(static_cast<int>(ticks));
  if (status == win::BINDSTATUS_BEGINDOWNLOADDATA) progress_.MarkReported(win::GetTickCount());
}

}  // namespace custom_actions
