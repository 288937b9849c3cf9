#include "app/resultsfile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include "app/filetypes.h"
#include "app/resultlist.h"
#include "platform/displaytext.h"
#include "platform/files.h"
#include "platform/stringlist.h"
#include "platform/strings.h"

namespace prowl {

namespace fs = std::filesystem;

namespace {

bool HasLineBreak(std::string_view t) {
    // Two memchr scans: far quicker on long texts than a search for either byte.
    return std::memchr(t.data(), '\n', t.size()) != nullptr || std::memchr(t.data(), '\r', t.size()) != nullptr;
}

// A new empty temp file beside path, named as the atomic writes name theirs ("name.tmp-PID-N"),
// so one that a killed run leaves is removed at the next start. Throws EFileError.
std::string MakeTempFile(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return tmp;
        }
        if (errno != EEXIST) break;
    }
    throw plat::EFileError("Cannot create file \"" + path + "\". " + std::strerror(errno));
}

const TFileTypes& BuiltinTypes() {
    static const TFileTypes types;
    return types;
}

}  // namespace

// ------------------------------------------------------------------ line format

namespace {

void AppendResultsUrl(std::string& out, std::string_view caption) {
    if (!HasLineBreak(caption) && caption.find(kResultsSeparator) == std::string_view::npos) {
        out += caption;
    } else {
        std::string url(caption);
        for (char& ch : url)
            if (ch == '\r' || ch == '\n') ch = ' ';
        if (url.find(kResultsSeparator) != std::string::npos)
            url = plat::StringReplaceAll(plat::StringReplaceAll(url, "<", "%3C"), ">", "%3E");
        out += url;
    }
    out += kResultsSeparator;
}

}  // namespace

void AppendResultsLine(std::string& out, const ResultItem& item) {
    AppendResultsUrl(out, item.Caption);
    plat::AppendCommaText(out, item.SubItems, true);
    out += "\r\n";
}

namespace {

// A row's line from its texts (caption first) as the list gives them in one pass.
void AppendRowLine(std::string& out, const std::vector<std::string_view>& texts) {
    AppendResultsUrl(out, texts.empty() ? std::string_view() : texts[0]);
    const size_t n = texts.empty() ? 0 : texts.size() - 1;
    if (n == 1 && texts[1].empty()) {
        out += "\"\"";
    } else {
        for (size_t k = 1; k <= n; ++k) {
            if (k > 1) out += ',';
            plat::AppendCommaItem(out, texts[k], true);
        }
    }
    out += "\r\n";
}

}  // namespace

void AppendResultsLine(std::string& out, const TResultList& results, int row) {
    // Read from the row's texts in place: a row with thousands of referrers is never copied.
    std::vector<std::string_view> texts;
    results.RowTexts(row, texts);
    AppendRowLine(out, texts);
}

std::string ResultsFileText(const TResultList& results) {
    std::string out;
    std::vector<std::string_view> texts;
    for (int r = 0; r < results.Count(); ++r) {
        results.RowTexts(r, texts);
        AppendRowLine(out, texts);
    }
    return out;
}

void WriteResultsFile(const TResultList& results, const std::string& fileName, bool sync) {
    // Rows are formatted straight into one buffer that goes out in large writes: memory stays
    // bounded by the buffer (and the longest row), whatever the number of rows.
    constexpr size_t kWriteSize = size_t{1} << 20;
    plat::TReplacingFile file(fileName);
    std::string out;
    out.reserve(kWriteSize + (kWriteSize >> 2));
    std::vector<std::string_view> texts;
    const int rows = results.Count();
    for (int r = 0; r < rows; ++r) {
        results.RowTexts(r, texts);
        AppendRowLine(out, texts);
        if (out.size() >= kWriteSize) {
            file.Write(out);
            out.clear();
        }
    }
    file.Write(out);
    file.Commit(sync);
}

bool ParseResultsLine(std::string_view line, ResultItem& row, const TFileTypes* types) {
    const size_t sep = line.find(kResultsSeparator);
    if (sep == std::string_view::npos) return false;
    row.Caption.assign(line.substr(0, sep));
    // Items may hold any byte, NUL included: the whole line is read.
    row.SubItems = plat::SplitCommaText(line.substr(sep + kResultsSeparator.size()), false);
    const std::string kind = plat::LowerCase(row.SubItem(siKind));
    row.ImageIndex = (types ? *types : BuiltinTypes()).GetFileTypeIcon(kind, kind == "mail" ? "" : row.SubItem(siExtension));
    return true;
}

std::string TResultsLoadReport::Text(const std::string& fileName) const {
    if (Complete()) return "";
    std::string t = "Some lines of the results file " + fileName + " could not be read:";
    if (linesWithoutSeparator)
        t += "\r\n" + plat::IntToStr(linesWithoutSeparator) + " line(s) without \"<||>\" skipped";
    if (linesTooLong)
        t += "\r\n" + plat::IntToStr(linesTooLong) + " line(s) longer than " +
             plat::IntToStr(static_cast<int64_t>(kMaxResultsLine >> 20)) + " MB skipped";
    if (endsInsideLine) t += "\r\nthe file ends inside a line: its last row may be cut short";
    t += "\r\n" + plat::IntToStr(rows) + " row(s) loaded.";
    return t;
}

std::vector<ResultItem> ReadResultsFile(const std::string& path, const TFileTypes* types,
                                        TResultsLoadReport& report, size_t maxLine) {
    report = TResultsLoadReport{};
    // Without blocking: a FIFO would wait for a writer at the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw plat::EFileError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Only a file has an end: a device or a FIFO could feed the reader for ever.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw plat::EFileError("Cannot open file \"" + path + "\". Not a regular file");

    std::vector<ResultItem> rows;
    std::string line;          // the line read so far (at most maxLine bytes of it)
    bool tooLong = false;      // the line has more bytes than it keeps
    bool firstLine = true;
    bool lastWasBreak = true;  // the bytes read so far end with a line break (or there are none)
    auto endLine = [&] {
        if (firstLine && line.find(kResultsSeparator) == std::string::npos)
            throw EResultsFileError(kNotAResultsFile);
        firstLine = false;
        if (tooLong) {
            ++report.linesTooLong;
        } else if (!line.empty()) {
            ResultItem row;
            if (ParseResultsLine(line, row, types))
                rows.push_back(std::move(row));
            else
                ++report.linesWithoutSeparator;
        }
        line.clear();
        tooLong = false;
    };
    auto keep = [&](const char* p, size_t n) {
        if (tooLong) return;
        if (line.size() + n > maxLine) {
            line.append(p, maxLine - line.size());
            tooLong = true;
        } else {
            line.append(p, n);
        }
    };

    std::unique_ptr<char[]> buf(new char[1 << 20]);
    while (true) {
        const ssize_t got = ::read(fd, buf.get(), 1 << 20);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw plat::EFileError("Cannot read file \"" + path + "\". " + std::strerror(errno));
        }
        if (got == 0) break;
        const char* p = buf.get();
        const char* end = p + got;
        while (p < end) {
            const char* brk = p;
            while (brk < end && *brk != '\r' && *brk != '\n') ++brk;
            keep(p, static_cast<size_t>(brk - p));
            if (brk == end) {
                lastWasBreak = false;
                break;
            }
            endLine();
            lastWasBreak = true;
            // CR LF, CR and LF each end a line (a CR LF split between two reads makes an empty
            // line, which carries nothing).
            if (*brk == '\r' && brk + 1 < end && brk[1] == '\n') ++brk;
            p = brk + 1;
        }
    }
    if (!lastWasBreak) {
        report.endsInsideLine = true;
        endLine();
    }
    report.rows = static_cast<int>(rows.size());
    return rows;
}

// ------------------------------------------------------------------ save and open

std::string LogCopyName(const std::string& fileName) { return plat::ChangeFileExt(fileName, kResultsLogExt); }

std::string ResultsFileNameFor(const std::string& chosen) {
    std::string name = plat::Trim(chosen);
    if (plat::LowerCase(plat::ExtractFileExt(name)) != kResultsFileExt) name += kResultsFileExt;
    return name;
}

namespace {

// Whether two names are the one file: the same name, or both exist and are one file.
bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// A byte copy through a temp file in the target's folder; false when it could not be made.
bool CopyLog(const std::string& source, const std::string& target) {
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) return false;
    std::string tmp;
    try {
        tmp = MakeTempFile(target);
    } catch (const plat::EFileError&) {
        return false;
    }
    if (!fs::copy_file(source, tmp, fs::copy_options::overwrite_existing, ec)) {
        fs::remove(tmp, ec);
        return false;
    }
    fs::rename(tmp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        return false;
    }
    return true;
}

}  // namespace

void SaveResultsFile(const TResultList& results, const std::string& fileName, const std::string& appFolder,
                     bool logging, TResultsFileNames& names) {
    if (results.Count() == 0) throw EResultsFileError(kNoResultsToSave);
    WriteResultsFile(results, fileName, true);
    const std::string copy = LogCopyName(fileName);
    const std::string source = names.currentLogFile.empty() ? appFolder + "scan.log" : names.currentLogFile;
    names.currentResultsFile = fileName;
    names.currentLogFile = copy;
    // Saved again over itself: its log is already in place.
    if (SameFile(copy, source)) return;
    try {
        std::error_code ec;
        fs::remove(copy, ec);
        if (logging) CopyLog(source, copy);
    } catch (const std::exception&) {
        throw EResultsFileError(kErrorSavingScanLog);
    }
}

TResultsLoadReport LoadResultsFile(TResultList& results, const std::string& fileName, bool onlyIfExists,
                                   const TFileTypes* types, TResultsFileNames& names) {
    results.Clear();
    results.Memo1.Clear();
    try {
        results.SetStatusPanel(1, "");
        results.SetStatusPanel(2, "");
        results.ShowScanStatus(0, 0);
    } catch (...) {
    }
    names.Clear();
    TResultsLoadReport report;
    if (!onlyIfExists || plat::FileExists(fileName)) results.AddItems(ReadResultsFile(fileName, types, report));
    names.currentResultsFile = fileName;
    names.currentLogFile = LogCopyName(fileName);
    return report;
}

namespace {
plat::TFileDialog Dialog(const char* filter, const char* ext, bool save) {
    plat::TFileDialog d;
    d.Filter = filter;
    d.DefaultExt = ext;
    d.PathMustExist = true;
    d.OverwritePrompt = save;
    d.FileMustExist = !save;
    return d;
}
}  // namespace

plat::TFileDialog ResultsSaveDialog() { return Dialog("Link Scan Results|*.qbrklsr", "qbrklsr", true); }
plat::TFileDialog ResultsOpenDialog() { return Dialog("Link Scan Results|*.qbrklsr", "qbrklsr", false); }
plat::TFileDialog CsvSaveDialog() { return Dialog("CSV Files (*.csv)|*.csv|All Files (*.*)|*.*", "csv", true); }
plat::TFileDialog ExcelSaveDialog() {
    return Dialog("Excel Workbook (*.xlsx)|*.xlsx|All Files (*.*)|*.*", "xlsx", true);
}

// ------------------------------------------------------------------ exports

namespace {

void AppendCsvValue(std::string& out, const std::string& v) {
    if (v.find_first_of(",\"\r\n") == std::string::npos) {
        out += v;
        return;
    }
    out += '"';
    for (char c : v) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// The longest text a spreadsheet cell holds, in characters.
constexpr size_t kMaxCellChars = 32767;

// A cell's text as UTF-8 (the display rule), cut to what a cell holds; XML cannot carry NUL.
std::string CellText(const std::string& bytes) {
    std::string t = plat::DisplayUtf8(bytes);
    size_t chars = 0, i = 0;
    while (i < t.size() && chars < kMaxCellChars) {
        const size_t n = plat::Utf8SequenceAt(t, i);
        i += n ? n : 1;
        ++chars;
    }
    t.resize(i);
    for (char& c : t)
        if (c == '\0') c = ' ';
    return t;
}

}  // namespace

std::string CsvText(const TResultList& results) {
    std::string out;
    for (int c = 0; c < kResultColumns; ++c) {
        if (c) out += ',';
        out += kResultColumnCaptions[c];
    }
    out += "\r\n";
    for (int r = 0; r < results.Count(); ++r) {
        const ResultItem& item = results.Items(r);
        AppendCsvValue(out, item.Caption);
        for (int i = 0; i < kResultColumns - 1 && i < static_cast<int>(item.SubItems.size()); ++i) {
            out += ',';
            AppendCsvValue(out, item.SubItems[static_cast<size_t>(i)]);
        }
        out += "\r\n";
    }
    return out;
}

void ExportToCsv(const TResultList& results, const std::string& fileName) {
    plat::WriteFileAtomic(fileName, CsvText(results));
}

void ExportToExcel(const TResultList& results, const std::string& fileName) {
    if (results.Count() > static_cast<int>(LXW_ROW_MAX))
        throw EResultsFileError("A worksheet holds at most " + plat::IntToStr(LXW_ROW_MAX) + " rows.");
    // Made here first, so a folder that cannot take it is reported with its cause.
    std::string tmp;
    try {
        tmp = MakeTempFile(fileName);
    } catch (const plat::EFileError& e) {
        throw EResultsFileError(e.what());
    }
    lxw_workbook_options options{};
    // Rows go to a temp file as they are written, so memory does not grow with the list.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(tmp.c_str(), &options);
    if (!book) {
        ::unlink(tmp.c_str());
        throw EResultsFileError("Cannot create the workbook.");
    }
    lxw_error err = LXW_NO_ERROR;
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    if (!sheet) err = LXW_ERROR_MEMORY_MALLOC_FAILED;
    for (int r = 0; r < results.Count() && err == LXW_NO_ERROR; ++r) {
        const ResultItem& item = results.Items(r);
        for (int c = 0; c < kResultColumns && err == LXW_NO_ERROR; ++c) {
            const std::string text = CellText(c == 0 ? item.Caption : item.SubItem(c - 1));
            // An empty text leaves its cell empty, as an empty text in the block did.
            err = worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), text.c_str(),
                                         nullptr);
        }
    }
    const lxw_error closed = workbook_close(book);
    if (err == LXW_NO_ERROR) err = closed;
    std::error_code ec;
    if (err != LXW_NO_ERROR) {
        fs::remove(tmp, ec);
        throw EResultsFileError(lxw_strerror(err));
    }
    fs::rename(tmp, fileName, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw EResultsFileError("Cannot write file \"" + fileName + "\". " + ec.message());
    }
}

}  // namespace prowl
