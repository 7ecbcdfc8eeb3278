#include "gui/platform/controlkeys.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QValidator>
#include <algorithm>

namespace {

class ArrowKeys final : public QObject
{
public:
    explicit ArrowKeys(QScrollBar *bar) : QObject(bar), bar_(bar) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != bar_ || event->type() != QEvent::KeyPress || bar_->orientation() != Qt::Horizontal)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Left && key != Qt::Key_Right)
            return false;
        const bool raise = (key == Qt::Key_Right) != bar_->isRightToLeft();
        bar_->triggerAction(raise ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
        event->accept();
        return true;
    }

private:
    QScrollBar *bar_;
};

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x85) || c == QChar(0x2028)
        || c == QChar(0x2029);
}

// Validators may rewrite what they are given; the box then shows the rewritten text and reports
// only that in textChanged.
class OneLine final : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override
    {
        if (std::none_of(input.cbegin(), input.cend(), isLineBreak))
            return Acceptable;
        QString joined;
        joined.reserve(input.size());
        int cursor = pos;
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            if (!isLineBreak(c)) {
                joined += c;
                continue;
            }
            joined += QLatin1Char(' ');
            // CR LF is one break.
            if (c == QLatin1Char('\r') && i + 1 < input.size() && input.at(i + 1) == QLatin1Char('\n')) {
                if (i + 1 < pos)
                    --cursor;
                ++i;
            }
        }
        input = joined;
        pos = cursor;
        return Acceptable;
    }
};

} // namespace

void stepArrowKeysAsPointed(QScrollBar *bar)
{
    bar->installEventFilter(new ArrowKeys(bar));
}

void keepOneLine(QLineEdit *box)
{
    box->setValidator(new OneLine(box));
}
