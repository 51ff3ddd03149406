#include "ResultLabel.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVariant>

namespace lab {

void showResultLines(QLabel *label, const QStringList &lines)
{
    const QFontMetrics metrics(label->font());
    QStringList shown;
    for (const QString &line : lines)
        shown.append(metrics.elidedText(line, Qt::ElideMiddle, label->contentsRect().width()));
    label->setText(shown.join(QLatin1Char('\n')));
    label->setToolTip(lines.join(QLatin1Char('\n')));
}

void showFittedLine(QLabel *label, const QString &text)
{
    // The label's own font, kept from its first fitting: a short text after a long one comes
    // back at full size.
    static constexpr char OwnFont[] = "labOwnFont";
    QVariant own = label->property(OwnFont);
    if (!own.isValid()) {
        own = label->font();
        label->setProperty(OwnFont, own);
    }
    QFont font = own.value<QFont>();
    const int room = label->contentsRect().width();
    int pixels = QFontInfo(font).pixelSize();
    while (pixels > 9 && QFontMetrics(font).horizontalAdvance(text) > room)
        font.setPixelSize(--pixels);
    label->setFont(font);
    label->setText(text);
}

} // namespace lab
