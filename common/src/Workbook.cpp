#include "Workbook.h"

#include "FileSystem.h"
#include "LabError.h"

#include <QCoreApplication>
#include <QList>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace lab {

namespace {
// The most characters a cell's text may hold.
constexpr qsizetype CellTextLimit = 32767;
} // namespace

struct Workbook::Library
{
    lxw_workbook *book = nullptr;
    QList<lxw_worksheet *> sheets;
    lxw_format *formats[5] = {};
    int firstError = LXW_NO_ERROR;
    QString firstErrorWhere;
};

Workbook::Workbook(QString path)
    : m_path(std::move(path)),
      m_temporary(QStringLiteral("%1.%2.tmp").arg(m_path).arg(QCoreApplication::applicationPid())),
      m_lib(std::make_unique<Library>())
{
    ::unlink(native(m_temporary).constData()); // left by a stopped run of the same process id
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

void Workbook::number(int sheet, int row, int column, double value, Style style)
{
    check(worksheet_write_number(m_lib->sheets.at(sheet), lxw_row_t(row), lxw_col_t(column), value,
                                 m_lib->formats[int(style)]),
          row, column);
}

void Workbook::freezeFirstRow(int sheet)
{
    worksheet_freeze_panes(m_lib->sheets.at(sheet), 1, 0);
}

void Workbook::autoFilter(int sheet, int lastRow, int lastColumn)
{
    check(worksheet_autofilter(m_lib->sheets.at(sheet), 0, 0, lxw_row_t(lastRow),
                               lxw_col_t(lastColumn)),
          0, 0);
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
