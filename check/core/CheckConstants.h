#pragma once

#include <QString>
#include <QStringList>

// The fixed names, texts and limits of the theory grader.
namespace lab::check {

inline constexpr char KeyFileTrueFalse[] = "answer1.db";
inline constexpr char KeyFileChoice[] = "answer2.db";
inline constexpr char SheetFile[] = "check.xls";
// The same scores as a workbook, with a summary sheet.
inline constexpr char WorkbookFile[] = "check.xlsx";
// The two sheets a grading run replaces in the AppFolder.
inline QStringList resultSheets(const QString &appFolder)
{
    return {appFolder + QLatin1Char('/') + QLatin1StringView(SheetFile),
            appFolder + QLatin1Char('/') + QLatin1StringView(WorkbookFile)};
}
inline constexpr char SettingsFile[] = "check.ini";
inline constexpr char MailDomainEntry[] = "ExamMailDomain";
// The exam mail domain used when check.ini gives none.
inline constexpr char DefaultExamMailDomain[] = "exam.lab";

inline constexpr char ResultFolder[] = "result";
inline constexpr char PaperFolder[] = "paper";
inline constexpr char ScrambledAnswers[] = "answer.db";
inline constexpr char PlainAnswers[] = "answer.tmp";
inline constexpr char ScrambledTyping[] = "input.ans";
inline constexpr char PlainTyping[] = "input.tmp";
inline constexpr char MailSettings[] = "email.db";
inline constexpr char MailPattern[] = "*.eml";

inline constexpr int PaperSets = 3;
inline constexpr int QuestionsPerSet = 200;
inline constexpr int MaxExaminees = 3000;
inline constexpr int ExamNumberLength = 6;
// Answer folders are an ExamNumber and a name of two characters or more; the copied mail
// folders, named by the ExamNumber alone, stay shorter.
inline constexpr int MinExamineeFolderLength = 8;

// answer.tmp and input.tmp lines, counted from 1.
inline constexpr int PageQuestionLine = 5;
inline constexpr int PictureQuestionLine = 6;
inline constexpr int TrueFalseLine = 8;
inline constexpr int ChoiceLine = 9;
inline constexpr int TypingCountLine = 3;
inline constexpr int MailSettingLines = 4;

inline constexpr int TableRows = 20;
inline constexpr int PageStemRows = 12;
inline constexpr int PictureRows = 10;
inline constexpr char PageStem[] = "vexa";
inline constexpr char PictureStem[] = "picture";
inline constexpr qint16 GradeNotApplicable = 100;
inline constexpr qint64 PageSizeTolerance = 100;

// The end of a grading run, as the window shows it and --batch prints it.
inline const QString DoneTextStart = QStringLiteral("阅卷结束，批阅");
inline const QString DoneTextEnd = QStringLiteral("份答卷");

// The cells of one true/false or choice item, and the subtotal cell after each of the two runs.
inline const QString RightCell = QStringLiteral("1");
inline const QString WrongCell = QStringLiteral("0");
inline const QString SubtotalCell = QStringLiteral(" ");

inline const QString HeaderCells[] = {
    QStringLiteral("考号"),     QStringLiteral("姓名"), QStringLiteral("判1"),
    QStringLiteral("判2"),      QStringLiteral("判3"),  QStringLiteral("判4"),
    QStringLiteral("判5"),      QStringLiteral("判6"),  QStringLiteral("判7"),
    QStringLiteral("判8"),      QStringLiteral("判9"),  QStringLiteral("判10"),
    QStringLiteral("小计"),     QStringLiteral("选1"),  QStringLiteral("选2"),
    QStringLiteral("选3"),      QStringLiteral("选4"),  QStringLiteral("选5"),
    QStringLiteral("选6"),      QStringLiteral("选7"),  QStringLiteral("选8"),
    QStringLiteral("选9"),      QStringLiteral("选10"), QStringLiteral("小计"),
    QStringLiteral("正确字数"), QStringLiteral("IE1"),  QStringLiteral("IE2"),
    QStringLiteral("OE1"),
};

} // namespace lab::check
