#include "RosterPackWindow.h"

#include "BusyButton.h"
#include "FormUi.h"
#include "LineControl.h"
#include "ResultLabel.h"
#include "ScrambleCodec.h"
#include "ScrambleTools.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace lab::scramble {

QPixmap samplePicture()
{
    constexpr int Width = 263, Height = 85, HeaderW = 24, RowH = 17;
    constexpr int Columns[] = {HeaderW, HeaderW + 80, HeaderW + 170, Width - 1};
    QPixmap pixmap(Width, Height);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    const QColor header(0xe4, 0xe4, 0xe4);
    p.fillRect(0, 0, Width, RowH, header);
    p.fillRect(0, 0, HeaderW, Height, header);
    p.setPen(QColor(0xa0, 0xa0, 0xa0));
    for (int y = 0; y < Height; y += RowH)
        p.drawLine(0, y, Width, y);
    p.drawLine(0, Height - 1, Width, Height - 1);
    p.drawLine(0, 0, 0, Height);
    for (const int x : Columns)
        p.drawLine(x, 0, x, Height);

    QFont font = songFont(9);
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(Qt::black);
    const QString letters[] = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    const QString rows[3][3] = {
        {QStringLiteral("010001"), QStringLiteral("张 明"), QStringLiteral("1")},
        {QStringLiteral("010002"), QStringLiteral("李小红"), QStringLiteral("2")},
        {QStringLiteral("010003"), QStringLiteral("王 刚"), QStringLiteral("3")},
    };
    for (int c = 0; c < 3; ++c)
        p.drawText(QRect(Columns[c], 0, Columns[c + 1] - Columns[c], RowH), Qt::AlignCenter,
                   letters[c]);
    for (int r = 0; r < 3; ++r) {
        const int y = RowH * (r + 1);
        p.drawText(QRect(0, y, HeaderW, RowH), Qt::AlignCenter, QString::number(r + 1));
        for (int c = 0; c < 3; ++c) {
            const Qt::Alignment align = c == 2 ? Qt::AlignRight : Qt::AlignLeft;
            p.drawText(QRect(Columns[c] + 3, y, Columns[c + 1] - Columns[c] - 6, RowH),
                       align | Qt::AlignVCenter, rows[r][c]);
        }
    }
    return pixmap;
}

RosterPackWindow::RosterPackWindow(QString appFolder, QWidget *parent) : QWidget(parent)
{
    // The form's client area, and the folder line under it (form units).
    constexpr int ClientWidth = 7335;
    constexpr int FormHeight = 3555;
    setObjectName(QStringLiteral("Form1"));
    makeFixedWindow(this, Title, ClientWidth, FormHeight + FolderStripHeight);
    setFont(songFont(15.75));

    Label1 = makeLabel(this, "Label1", QStringLiteral("将当前文件夹的ks.txt转换成ks.db文件"),
                       formRect(480, 405, 6135, 480));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(formRect(600, 960, 2775, 1575));
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The picture is wider than its box at common screen resolutions; shown whole, scaled
    // to the box, so that all three columns of the example stay visible.
    Picture1->setPixmap(
        samplePicture().scaled(Picture1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    Line1 = new LineControl(this, QStringLiteral("Line1"), 3450, 1575, 3945, 1575, 3);
    Line2 = new LineControl(this, QStringLiteral("Line2"), 3780, 1395, 3945, 1590, 3);
    Line3 = new LineControl(this, QStringLiteral("Line3"), 3750, 1755, 3945, 1575, 3);

    Label2 = makeLabel(this, "Label2", QStringLiteral("另存为制表符间隔的ks.txt文件"),
                       formRect(4095, 1320, 2970, 690));
    Label2->setWordWrap(true);

    Command1 = makeButton(this, "Command1", Command1Caption, formRect(3120, 2640, 1425, 420),
                          [this] { PackRoster(); });

    folderBar = std::make_unique<FolderBar>(
        this, QStringLiteral("rosterpack"), std::move(appFolder),
        QRect(480, FormHeight, ClientWidth - 960, FolderStripHeight - 60));
    ResultLabel = makeLabel(this, "ResultLabel", QString(), formRect(135, 3075, 7065, 465), 9);
    ResultLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

RosterPackWindow::~RosterPackWindow() = default;

void RosterPackWindow::PackRoster()
{
    // Nothing runs on a folder nobody chose.
    if (!folderBar->ensureChosen())
        return;
    guarded(this, [this] {
        BusyButton busy(Command1, Command1Caption, BusyButton::Order::CaptionFirst);
        busy.begin();
        showResultLines(ResultLabel, {});
        if (m_runProbe)
            m_runProbe();
        const RosterPackResult result =
            scramble::PackRoster(appFolder(), LoadScrambleKey(appFolder()));
        busy.end();
        showResultLines(ResultLabel, RosterPackLines(result));
    });
}

} // namespace lab::scramble
