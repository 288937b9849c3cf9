// File-type categories: the extension lists (built in, or from the list files "filetypecfg.lls"
// and "webext.lls") and the classifier that turns a link's kind and extension into the
// FileCategory code that picks its icon and its report group.
#pragma once
#include <string>
#include <string_view>

namespace prowl {

// FileCategory codes; every value not listed is "other".
enum FileCategory : int {
    fcWebPage = 0,
    fcExcluded = 1,
    fcImage = 2,
    fcMail = 3,
    fcText = 4,
    fcExecutable = 5,
    fcBookmark = 6,
    fcASP = 7,
    fcZIP = 8,
    fcMultiMedia = 9,
    fcExcel = 10,
    fcPDF = 11,
    fcWord = 12,
    fcSound = 13,
    fcPowerPoint = 14,
    fcDLL = 15,
    fcOther = 16,
};

// The name under which reports group rows of this code ("Other" for unknown codes).
std::string FileCategoryGroupName(int code);
// The report setting that shows rows of this code ("AdvRptShowOtherFiles" for unknown codes).
std::string FileCategoryShowSetting(int code);

// The thirteen lists, each of lower-case extensions with their dot, each followed by ";".
class TFileTypes {
public:
    TFileTypes();  // the built-in lists

    // Rebuilds every list from the built-in values and the list files in appFolder's "Lists"
    // folder (appFolder with its trailing "/"). Never raises; an unreadable file counts as empty.
    void LoadFileTypes(const std::string& appFolder);
    // The code of a link from its LinkKind and its extension (with its dot; "" for mail links).
    int GetFileTypeIcon(std::string_view kind, std::string_view extension) const;

    std::string Web, ZIP, Excel, Word, PowerPoint, PDF, ASP, Image, MultiMedia, Sound, Text,
        Executable, DLL;

    static const char* const kBuiltinWeb;
    static const char* const kBuiltinZIP;
    static const char* const kBuiltinExcel;
    static const char* const kBuiltinWord;
    static const char* const kBuiltinPowerPoint;
    static const char* const kBuiltinPDF;
    static const char* const kBuiltinASP;
    static const char* const kBuiltinImage;
    static const char* const kBuiltinMultiMedia;
    static const char* const kBuiltinSound;
    static const char* const kBuiltinText;
    static const char* const kBuiltinExecutable;
    static const char* const kBuiltinDLL;
};

}  // namespace prowl
