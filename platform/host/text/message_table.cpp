// The system message table.  The wording is this system's own; each text is
// one or two sentences and ends with a line break.
#include "text/message_table.h"

#include <algorithm>

namespace winhost {
namespace {

// One row of the table: a numeric id and its text.
struct Message {
  // Unsigned 32 bits, so HRESULT ids such as 0x8000FFFF compare above every Win32 code.
  std::uint32_t id;
  // Views of string literals, so a view handed out by SystemMessageText stays valid for the life
  // of the program.
  std::u16string_view text;
};

// Rows must be in strictly ascending id order with no id repeated; Sorted enforces this at compile
// time. Win32 codes come first, then HRESULT values, which are larger as unsigned numbers. The
// same text may sit under more than one id. A new entry must go in its numeric place, or the build
// fails.
constexpr Message kMessages[] = {
    {0, u"The operation succeeded.\r\n"},
    {1, u"The function asked for is not valid here.\r\n"},
    {2, u"The file could not be found.\r\n"},
    {3, u"The path could not be found.\r\n"},
    {5, u"Access was denied.\r\n"},
    {6, u"The handle is not valid.\r\n"},
    {8, u"There is not enough memory to finish this operation.\r\n"},
    {13, u"The data is not valid.\r\n"},
    {14, u"There is not enough memory to finish this operation.\r\n"},
    {18, u"There are no more files.\r\n"},
    {29, u"The device could not be written to.\r\n"},
    {30, u"The device could not be read from.\r\n"},
    {32, u"The file is in use by another process, so it cannot be reached.\r\n"},
    {38, u"The end of the file was reached.\r\n"},
    {50, u"This request is not supported.\r\n"},
    {80, u"The file already exists.\r\n"},
    {87, u"A parameter is not valid.\r\n"},
    {112, u"There is not enough space on the disk.\r\n"},
    {122, u"The buffer given is too small for the data.\r\n"},
    {123, u"The file name, folder name or volume label is not valid.\r\n"},
    {126, u"A required module could not be found.\r\n"},
    {127, u"A required procedure could not be found.\r\n"},
    {145, u"The folder is not empty.\r\n"},
    {160, u"One or more arguments are not valid.\r\n"},
    {183, u"The file or object already exists, so it cannot be created.\r\n"},
    {193, u"The file is not a program or library this system can run.\r\n"},
    {206, u"The file name or extension is too long.\r\n"},
    {234, u"More data is available.\r\n"},
    {259, u"There are no more items.\r\n"},
    {267, u"The folder name is not valid.\r\n"},
    {288, u"The caller does not own this mutex, so it cannot release it.\r\n"},
    {317, u"No text exists for this message number.\r\n"},
    {1113, u"The text cannot be translated to Unicode.\r\n"},
    {1145, u"There was nothing to do.\r\n"},
    {1158, u"The message box style is not valid.\r\n"},
    {1223, u"The user cancelled the operation.\r\n"},
    {1235, u"The request was aborted.\r\n"},
    {1602, u"The user cancelled the installation.\r\n"},
    {1603, u"A fatal error occurred during the installation.\r\n"},
    {1604, u"The installation was suspended before it finished.\r\n"},
    {1605, u"This action is only valid for products that are installed.\r\n"},
    {1606, u"The feature identifier is not registered.\r\n"},
    {1607, u"The component identifier is not registered.\r\n"},
    {1608, u"The property is not known.\r\n"},
    {1609, u"The handle is in a state that does not allow this operation.\r\n"},
    {1610, u"The configuration data of this product is damaged.\r\n"},
    {1612, u"The installation source of this product is not available.  Check that it exists and can be reached.\r\n"},
    {1615, u"The query syntax is not valid.\r\n"},
    {1618, u"Another installation is already running.  Finish it before starting this one.\r\n"},
    {1619, u"The installation package could not be opened.  Check that it exists and can be read, or ask the vendor for a valid package.\r\n"},
    {1620, u"The installation package could not be opened.  Ask the vendor to check that it is a valid installation package.\r\n"},
    {1626, u"The function could not be run.\r\n"},
    {1627, u"The function failed while it ran.\r\n"},
    {1628, u"The table is not valid or not known.\r\n"},
    {1629, u"The data given does not have the type the field needs.\r\n"},
    {1631, u"The installer service could not be started.\r\n"},
    {1638, u"Another version of this product is already installed, so this version cannot be installed.  Remove the installed version first.\r\n"},
    {1639, u"The command line is not valid.\r\n"},
    {1641, u"The installer has started a restart to finish the installation.\r\n"},
    {1812, u"The program file has no resources.\r\n"},
    {1813, u"The program file holds no resource of this type.\r\n"},
    {1814, u"The program file holds no resource of this name.\r\n"},
    {1815, u"The program file holds no resource in this language.\r\n"},
    {3010, u"A restart is required to finish the installation.  The changes take effect after the restart.\r\n"},
    {3011, u"A restart is required to finish the installation.  The changes take effect after the restart.\r\n"},
    {12002, u"The connection timed out.\r\n"},
    {12007, u"The server name could not be resolved.\r\n"},
    {12029, u"A connection to the server could not be made.\r\n"},
    {12030, u"The connection to the server was ended.\r\n"},
    {12152, u"The server sent a response that could not be read.\r\n"},
    // The low 16 bits of E_NOTIMPL and E_FAIL: callers that look messages up
    // by the low half of an HRESULT still get a text for these two.
    {16385, u"This operation is not implemented.\r\n"},
    {16389, u"An unspecified error occurred.\r\n"},
    {0x80004001, u"This operation is not implemented.\r\n"},
    {0x80004002, u"The interface is not supported.\r\n"},
    {0x80004003, u"A pointer is not valid.\r\n"},
    {0x80004004, u"The operation was aborted.\r\n"},
    {0x80004005, u"An unspecified error occurred.\r\n"},
    {0x8000FFFF, u"An unexpected failure occurred.\r\n"},
    {0x80040154, u"The class is not registered.\r\n"},
    {0x800C0002, u"The address is not valid.\r\n"},
    {0x800C0003, u"No internet session has been set up.\r\n"},
    {0x800C0004, u"The connection to the server could not be made.\r\n"},
    {0x800C0005, u"The server or the file could not be found.\r\n"},
    {0x800C0006, u"The object could not be found.\r\n"},
    {0x800C0007, u"The data is not available.\r\n"},
    {0x800C0008, u"The download failed: the connection was interrupted.\r\n"},
    {0x800C0009, u"The server requires authentication.\r\n"},
    {0x800C000A, u"No medium that can be used was found.\r\n"},
    {0x800C000B, u"The connection timed out.\r\n"},
    {0x800C000C, u"The request is not valid.\r\n"},
    {0x800C000D, u"The protocol is not known.\r\n"},
    {0x800C000E, u"A security problem occurred.\r\n"},
    {0x800C000F, u"The object could not be loaded.\r\n"},
    {0x800C0010, u"The object could not be created.\r\n"},
    {0x800C0011, u"A redirection was refused.\r\n"},
    {0x800C0012, u"A redirection to another server was refused.\r\n"},
    {0x800C0013, u"The resource could not be locked.\r\n"},
    {0x800C0014, u"A redirection failed.\r\n"},
};

// Runs at compile time. Strictly increasing ids mean the table is both sorted and free of
// duplicates, which the binary search and the exact-match check after it rely on.
constexpr bool Sorted() {
  // Each neighbouring pair is compared, so an equal pair fails just like a descending one.
  for (std::size_t i = 1; i < std::size(kMessages); ++i)
    if (kMessages[i - 1].id >= kMessages[i].id) return false;
  return true;
}
// A duplicate or misplaced id stops the build here instead of making lookups miss at run time.
static_assert(Sorted(), "the table is searched by halves");

// The upper half shared by HRESULTs that wrap a Win32 code.
constexpr std::uint32_t kWin32Facility = 0x80070000;

}  // namespace

std::optional<std::u16string_view> SystemMessageText(std::uint32_t id) {
  // Such an id is reduced to its low 16 bits before the search, so 0x80070005 becomes 5 and finds
  // "Access was denied.". Every other id is searched whole, which is why Win32-facility texts are
  // kept under their plain Win32 code.
  if ((id & 0xFFFF0000) == kWin32Facility) id &= 0xFFFF;
  // Binary search for the first row whose id is not below the wanted one.
  const auto* found = std::lower_bound(std::begin(kMessages), std::end(kMessages), id,
                                       [](const Message& m, std::uint32_t wanted) { return m.id < wanted; });
  // When the exact id is absent, lower_bound lands on the next larger one, so the id is compared
  // again. For example, 4 lands on the row for 5 and gives nullopt.
  if (found == std::end(kMessages) || found->id != id) return std::nullopt;
  // The view points into the table itself.
  return found->text;
}

}  // namespace winhost
