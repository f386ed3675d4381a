// Resource ids of the setup executable.  Holds no OS code.
#pragma once

#include "win/types.h"

namespace setup {

/// Language of every resource of the setup executable: English (Canada).
constexpr win::WORD kResourceLanguage = 0x1009;

constexpr win::WORD IDR_DOWNLOAD_PACKAGE = 1000;  ///< RT_RCDATA: the download package
constexpr win::WORD IDR_DOWNLOAD_LOCATION = 1001;  ///< RT_RCDATA, optional: ANSI download location
constexpr win::WORD IDR_PRODUCT_NAME = 1002;  ///< RT_RCDATA, optional: ANSI product name

constexpr win::UINT IDS_TITLE = 1003;  ///< "Setup %1"
constexpr win::UINT IDS_COPY_PROMPT = 1004;
constexpr win::UINT IDS_CREATE_FOLDER_PROMPT = 1005;
constexpr win::UINT IDS_REMOVE_PROMPT = 1006;
constexpr win::UINT IDS_USAGE = 1007;
constexpr win::UINT IDS_USAGE_ADMIN = 1008;
constexpr win::UINT IDS_USAGE_HELP = 1009;
constexpr win::UINT IDS_USAGE_LOG = 1010;
constexpr win::UINT IDS_USAGE_SOURCE = 1011;
constexpr win::UINT IDS_USAGE_DOWNLOAD_FOLDER = 1012;

}  // namespace setup
