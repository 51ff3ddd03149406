#include "Workbook.h"

#include "FileSystem.h"
#include "LabError.h"

#include <QCoreApplication>
#include <QList>

#include <algorithm>

#include <xlsxwriter.h>
#include <zip.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

// libxlsxwriter deflates every part of a workbook at zlib's default level and has no setting
// for it. The score sheet of 3000 examinees is 2.4 MB of XML: at level 1 it is packed in less
// than half the time (68 -> 30 ms here), into a file a third larger (279 -> 373 KB). The
// library opens each part through minizip's zipOpenNewFileInZip4_64, which this program
// defines too: the dynamic linker finds a program's own definition first, so the library's
// call comes here, and goes on to minizip's with level 1. The suite writes no other zip
// file. (Where the library is not linked this way, the call never comes here and the parts
// are packed at the library's level: slower, never wrong.)
extern "C" int zipOpenNewFileInZip4_64(zipFile file, const char *filename,
                                       const zip_fileinfo *zipfi, const void *extrafield_local,
                                       uInt size_extrafield_local, const void *extrafield_global,
                                       uInt size_extrafield_global, const char *comment, int method,
                                       int level, int raw, int windowBits, int memLevel,
                                       int strategy, const char *password, uLong crcForCrypting,
                                       uLong versionMadeBy, uLong flagBase, int zip64)
{
    using Open =
        int (*)(zipFile, const char *, const zip_fileinfo *, const void *, uInt, const void *, uInt,
                const char *, int, int, int, int, int, int, const char *, uLong, uLong, uLong, int);
    static const Open minizipOpen =
        reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
    if (!minizipOpen)
        return ZIP_INTERNALERROR;
    if (method == Z_DEFLATED && level == Z_DEFAULT_COMPRESSION)
        level = Z_BEST_SPEED;
    return minizipOpen(file, filename, zipfi, extrafield_local, size_extrafield_local,
                       extrafield_global, size_extrafield_global, comment, method, level, raw,
                       windowBits, memLevel, strategy, password, crcForCrypting, versionMadeBy,
                       flagBase, zip64);
}

namespace lab {

namespace {
// The most characters a cell's text may hold.
constexpr qsizetype CellTextLimit = 32767;
} // namespace

struct Workbook::Library
{
    lxw_workbook *book = nullptr;
    QList<lxw_worksheet *> sheets;
    QList<QByteArray> sheetNames; // UTF-8, as the charts name them
    lxw_format *formats[7] = {};
    int firstError = LXW_NO_ERROR;
    QString firstErrorWhere;
};

Workbook::Workbook(QString path)
    : m_path(std::move(path)),
      m_temporary(QStringLiteral("%1.%2.tmp").arg(m_path).arg(QCoreApplication::applicationPid())),
      m_lib(std::make_unique<Library>())
{
    ::unlink(native(m_temporary).constData()); // left by a stopped run of the same process id
    removeLeftovers(m_path);
    // Rows are written in order, so each can go out as soon as the next begins.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    m_lib->book = workbook_new_opt(native(m_temporary).constData(), &options);
    if (!m_lib->book)
        throw LabError(ErrorKind::OpenFailed, m_path, QStringLiteral("cannot start a workbook"));
    const auto add = [&](Style style) {
        return m_lib->formats[int(style)] = workbook_add_format(m_lib->book);
    };
    // Plain cells take no format at all: the library looks a format up again for every cell
    // that names one.
    m_lib->formats[int(Style::Plain)] = nullptr;
    format_set_num_format(add(Style::Text), "@");
    format_set_bold(add(Style::Header));
    format_set_num_format(add(Style::Percent), "0.0%");
    format_set_num_format(add(Style::Decimal), "0.00");
    lxw_format *caption = add(Style::Caption);
    format_set_bold(caption);
    format_set_text_wrap(caption);
    format_set_align(caption, LXW_ALIGN_CENTER);
    format_set_align(caption, LXW_ALIGN_VERTICAL_CENTER);
    format_set_align(add(Style::Centred), LXW_ALIGN_CENTER);
}

Workbook::~Workbook()
{
    if (m_aside)
        ::unlink(native(m_temporary).constData());
    if (m_lib->book) {
        // Never saved: the library's own memory goes, nothing is written.
        lxw_workbook_free(m_lib->book);
    }
}

void Workbook::check(int error, int row, int column)
{
    if (error != LXW_NO_ERROR && m_lib->firstError == LXW_NO_ERROR) {
        m_lib->firstError = error;
        m_lib->firstErrorWhere = QStringLiteral("row %1, column %2").arg(row + 1).arg(column + 1);
    }
}

int Workbook::addSheet(const QString &name)
{
    lxw_worksheet *sheet = workbook_add_worksheet(m_lib->book, name.toUtf8().constData());
    if (!sheet) {
        // A name the library refuses, or no room for the sheet's temporary file.
        throw LabError(ErrorKind::WriteFailed, m_path,
                       QStringLiteral("cannot start the sheet \"%1\"").arg(name));
    }
    m_lib->sheets.append(sheet);
    m_lib->sheetNames.append(name.toUtf8());
    return int(m_lib->sheets.size() - 1);
}

void Workbook::text(int sheet, int row, int column, const QString &value, Style style)
{
    if (value.isEmpty())
        return; // an empty cell stays blank
    if (value.size() > CellTextLimit && value.toUcs4().size() > CellTextLimit) {
        // Refused here, before the library would print its own warning.
        check(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED, row, column);
        return;
    }
    check(worksheet_write_string(m_lib->sheets.at(sheet), lxw_row_t(row), lxw_col_t(column),
                                 value.toUtf8().constData(), m_lib->formats[int(style)]),
          row, column);
}

double Workbook::largestNumber()
{
    // The largest double whose 16-digit text (as the library writes it) reads back finite.
    static const double largest = [] {
        double value = std::numeric_limits<double>::max();
        for (;;) {
            char text[64];
            std::snprintf(text, sizeof text, "%.16G", value);
            if (std::isfinite(std::strtod(text, nullptr)))
                return value;
            value = std::nextafter(value, 0.0);
        }
    }();
    return largest;
}

void Workbook::number(int sheet, int row, int column, double value, Style style)
{
    if (!std::isfinite(value))
        return;
    if (std::fabs(value) > largestNumber())
        value = std::copysign(largestNumber(), value);
    check(worksheet_write_number(m_lib->sheets.at(sheet), lxw_row_t(row), lxw_col_t(column), value,
                                 m_lib->formats[int(style)]),
          row, column);
}

void Workbook::freezePanes(int sheet, int rows, int columns)
{
    worksheet_freeze_panes(m_lib->sheets.at(sheet), lxw_row_t(rows), lxw_col_t(columns));
}

void Workbook::autoFilter(int sheet, int headerRow, int lastRow, int lastColumn)
{
    check(worksheet_autofilter(m_lib->sheets.at(sheet), lxw_row_t(headerRow), 0,
                               lxw_row_t(std::max(headerRow, lastRow)), lxw_col_t(lastColumn)),
          headerRow, 0);
}

void Workbook::rowHeight(int sheet, int row, double points)
{
    check(worksheet_set_row(m_lib->sheets.at(sheet), lxw_row_t(row), points, nullptr), row, 0);
}

void Workbook::printLayout(int sheet, const PrintLayout &layout)
{
    lxw_worksheet *ws = m_lib->sheets.at(sheet);
    constexpr uint8_t A4 = 9;
    worksheet_set_paper(ws, A4);
    worksheet_set_landscape(ws);
    worksheet_fit_to_pages(ws, 1, 0);
    if (layout.repeatRows > 0)
        check(worksheet_repeat_rows(ws, 0, lxw_row_t(layout.repeatRows - 1)), 0, 0);
    if (layout.repeatColumns > 0)
        check(worksheet_repeat_columns(ws, 0, lxw_col_t(layout.repeatColumns - 1)), 0, 0);
    // "&" starts a code in a page header: a text's own "&" is doubled. The library takes at
    // most 255 bytes: a longer text (a long exam name) is cut short with "…".
    constexpr qsizetype HeaderBytes = 240;
    const QList<uint> characters = layout.header.toUcs4();
    QString header;
    for (qsizetype keep = characters.size(); keep >= 0; --keep) {
        header =
            QString::fromUcs4(reinterpret_cast<const char32_t *>(characters.constData()), keep);
        header.replace(QLatin1Char('&'), QStringLiteral("&&"));
        if (keep < characters.size())
            header += QChar(0x2026);
        if (header.toUtf8().size() <= HeaderBytes)
            break;
    }
    if (!header.isEmpty())
        check(worksheet_set_header(ws, (QStringLiteral("&C") + header).toUtf8().constData()), 0, 0);
    check(worksheet_set_footer(ws, "&C第 &P 页，共 &N 页"), 0, 0);
}

void Workbook::insertChart(int sheet, int row, int column, const Chart &chart, int width,
                           int height)
{
    lxw_chart *c = workbook_add_chart(
        m_lib->book, chart.kind == Chart::Kind::Bar ? LXW_CHART_BAR : LXW_CHART_COLUMN);
    if (!c) {
        check(LXW_ERROR_MEMORY_MALLOC_FAILED, row, column);
        return;
    }
    const char *name = m_lib->sheetNames.at(sheet).constData();
    lxw_chart_series *series = chart_add_series(c, nullptr, nullptr);
    chart_series_set_categories(series, name, lxw_row_t(chart.firstRow),
                                lxw_col_t(chart.categoryColumn), lxw_row_t(chart.lastRow),
                                lxw_col_t(chart.categoryColumn));
    chart_series_set_values(series, name, lxw_row_t(chart.firstRow), lxw_col_t(chart.valueColumn),
                            lxw_row_t(chart.lastRow), lxw_col_t(chart.valueColumn));
    chart_title_set_name(c, chart.title.toUtf8().constData());
    chart_legend_set_position(c, LXW_CHART_LEGEND_NONE);
    // In a bar chart the categories run up the vertical axis, which the library calls y.
    const bool bar = chart.kind == Chart::Kind::Bar;
    lxw_chart_axis *categories = bar ? c->y_axis : c->x_axis;
    lxw_chart_axis *values = bar ? c->x_axis : c->y_axis;
    chart_axis_set_name(categories, chart.categoryAxis.toUtf8().constData());
    chart_axis_set_name(values, chart.valueAxis.toUtf8().constData());
    chart_axis_set_interval_unit(categories, 1); // every category named
    lxw_chart_font small{};
    small.size = 8;
    chart_axis_set_num_font(categories, &small);
    chart_axis_set_min(values, 0);
    if (chart.percent) {
        chart_axis_set_max(values, 1);
        chart_axis_set_num_format(values, "0%");
    }
    if (bar)
        chart_axis_set_reverse(categories); // the first category at the top, as in the table
    else
        chart_set_series_gap(c, 10); // a histogram's bars nearly touch
    // Ten cells in the library's units are its default 480 × 288 pixels.
    lxw_chart_options options{};
    options.x_scale = width / 480.0;
    options.y_scale = height / 288.0;
    check(worksheet_insert_chart_opt(m_lib->sheets.at(sheet), lxw_row_t(row), lxw_col_t(column), c,
                                     &options),
          row, column);
}

int Workbook::removeLeftovers(const QString &path)
{
    const QByteArray whole = native(path);
    const qsizetype slash = whole.lastIndexOf('/');
    const QByteArray folder =
        slash < 0 ? QByteArray(".") : whole.left(std::max<qsizetype>(slash, 1));
    const QByteArray prefix = whole.mid(slash + 1) + '.';
    const QByteArray suffix = ".tmp";
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return 0;
    int removed = 0;
    const long ownId = long(::getpid());
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (!name.startsWith(prefix) || !name.endsWith(suffix))
            continue;
        const QByteArrayView digits =
            name.sliced(prefix.size(), name.size() - prefix.size() - suffix.size());
        // A process id as the workbook writes it: decimal digits, no leading zero.
        if (digits.isEmpty() || digits.size() > 9 || digits.front() == '0' ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const long id = std::strtol(digits.toByteArray().constData(), nullptr, 10);
        // A process that still lives (or one of another user, EPERM) may be writing it.
        if (id == ownId || ::kill(pid_t(id), 0) == 0 || errno != ESRCH)
            continue;
        struct stat st
        {
        };
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

void Workbook::columnWidth(int sheet, int firstColumn, int lastColumn, double characters)
{
    check(worksheet_set_column(m_lib->sheets.at(sheet), lxw_col_t(firstColumn),
                               lxw_col_t(lastColumn), characters, nullptr),
          0, firstColumn);
}

namespace {

// Makes what has been written to `path` durable before it takes the place of the old file.
int syncFile(const QString &path)
{
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// Sends stderr to /dev/null while it lives (nothing else of the tool writes to stderr while
// a workbook is written).
class QuietStderr
{
public:
    QuietStderr() : m_saved(::dup(STDERR_FILENO))
    {
        std::fflush(stderr);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (m_saved >= 0 && null >= 0)
            ::dup2(null, STDERR_FILENO);
        if (null >= 0)
            ::close(null);
    }
    ~QuietStderr()
    {
        std::fflush(stderr);
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
    }
    QuietStderr(const QuietStderr &) = delete;
    QuietStderr &operator=(const QuietStderr &) = delete;

private:
    int m_saved;
};

} // namespace

void Workbook::save()
{
    saveAside();
    replaceTarget();
}

void Workbook::saveAside()
{
    lxw_workbook *book = std::exchange(m_lib->book, nullptr);
    if (m_lib->firstError != LXW_NO_ERROR) {
        lxw_workbook_free(book);
        throw LabError(ErrorKind::WriteFailed, m_path,
                       QStringLiteral("%1: %2").arg(
                           m_lib->firstErrorWhere,
                           QString::fromUtf8(lxw_strerror(lxw_error(m_lib->firstError)))));
    }
    // workbook_close writes the file and frees the workbook, whatever it returns. The library
    // prints its own words for a failure on stderr; a failure is reported here, on one line.
    int closeErrno = 0;
    const lxw_error closed = [&] {
        QuietStderr quiet;
        const lxw_error result = workbook_close(book);
        closeErrno = errno;
        return result;
    }();
    const auto fail = [&](const QString &detail) {
        ::unlink(native(m_temporary).constData());
        throw LabError(ErrorKind::WriteFailed, m_path, detail);
    };
    if (closed != LXW_NO_ERROR) {
        const int systemError = closeErrno;
        QString detail = QString::fromUtf8(lxw_strerror(closed));
        // A zip failure is mostly the system's (a full disk): its reason is what a user can act on.
        const bool zipping = closed == LXW_ERROR_ZIP_FILE_OPERATION ||
                             closed == LXW_ERROR_ZIP_FILE_ADD || closed == LXW_ERROR_ZIP_CLOSE;
        if (closed == LXW_ERROR_CREATING_XLSX_FILE || closed == LXW_ERROR_CREATING_TMPFILE)
            detail += QStringLiteral(": ") + systemErrorText(systemError);
        else if (zipping && systemError != 0)
            detail = systemErrorText(systemError);
        fail(detail);
    }
    if (const int error = syncFile(m_temporary); error != 0)
        fail(systemErrorText(error));
    m_aside = true;
}

void Workbook::replaceTarget()
{
    m_aside = false;
    if (std::rename(native(m_temporary).constData(), native(m_path).constData()) != 0) {
        const int error = errno;
        ::unlink(native(m_temporary).constData());
        throw LabError(ErrorKind::WriteFailed, m_path, systemErrorText(error));
    }
}

} // namespace lab
