#include "gui/readability/frmreadability.h"
#include "gui/readability/coloursource.h"
#include "gui/platform/services.h"
#include "gui/platform/widgets.h"
#include "gui/readability/picturemeter.h"

#include <cmath>

#include <QAccessibleWidget>
#include <QAction>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionFocusRect>
#include <QPainter>
#include <QPaintEvent>

using namespace colour;

namespace {

constexpr int Padding = 12;
// How far a glyph may draw past its advance, in pixels.
constexpr int GlyphSlack = 2;
// Lines of a role on the background, whose colour the picture stands in for.
constexpr int PictureLines = 4;

const std::array<QString, ReadabilityLine::ColumnCount> Headers{
    QStringLiteral("Pair"),    QStringLiteral("Ratio"),     QStringLiteral("AA"),      QStringLiteral("AA large"),
    QStringLiteral("AAA"),     QStringLiteral("AAA large"), QStringLiteral("APCA Lc"), QStringLiteral("Reading"),
    QStringLiteral("Picture worst"), QStringLiteral("Picture 95 %")};

QString roleName(Property role)
{
    switch (role) {
    case Text: return QStringLiteral("text");
    case Link: return QStringLiteral("link");
    case ALink: return QStringLiteral("active link");
    case VLink: return QStringLiteral("visited link");
    default: return QStringLiteral("background");
    }
}

QString levelName(Level level)
{
    return level == Level::AAA ? QStringLiteral("AAA") : QStringLiteral("AA");
}

QString mark(bool pass)
{
    return pass ? QStringLiteral("pass") : QStringLiteral("fail");
}

bool sameColours(const ReadabilityRow &a, const ReadabilityRow &b)
{
    return a.role == b.role && a.against == b.against && a.foreground == b.foreground && a.background == b.background;
}

QString ratioCell(double ratio)
{
    return ratioText(ratio) + QStringLiteral(":1");
}

// A line's name is asked for when it is read, never pushed on each change.
class ReadabilityLineAccessible : public QAccessibleWidget
{
public:
    explicit ReadabilityLineAccessible(QWidget *line)
        : QAccessibleWidget(line, QAccessible::Row)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return static_cast<const ReadabilityLine *>(widget())->spokenName();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *lineAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("ReadabilityLine") && object && object->isWidgetType())
        return new ReadabilityLineAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

ReadabilityLine::ReadabilityLine(const std::array<int, ColumnCount> &widths, int fixWidth, bool header, QWidget *parent)
    : QFrame(parent)
{
    if (header) {
        QFont bold = font();
        bold.setBold(true);
        setFont(bold);
        std::copy(Headers.begin(), Headers.end(), texts_.begin());
    }
    const int height = std::max(fontMetrics().height() + 8, header ? 0 : QPushButton(QStringLiteral("Fix")).sizeHint().height());
    int x = 0;
    for (int c = 0; c < ColumnCount; ++c) {
        rects_[c] = QRect(x + Padding / 2, 0, widths[c] - Padding, height);
        x += widths[c];
    }
    if (!header) {
        fix = new QPushButton(QStringLiteral("Fix"), this);
        fix->setGeometry(x + Padding / 2, 0, fixWidth, height);
        fix->hide();
        setFocusPolicy(Qt::StrongFocus);
    }
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(x + fixWidth + Padding, height);
}

void ReadabilityLine::setCell(Column column, const QString &text)
{
    if (texts_[column] == text)
        return;
    const QRect changed = changedPart(column, texts_[column], text);
    texts_[column] = text;
    update(changed);
}

const FigureGlyphs &ReadabilityLine::figures()
{
    if (!figures_)
        figures_.emplace(font());
    return *figures_;
}

qreal ReadabilityLine::figureLeft(Column column, qreal width) const
{
    return column == Pair || column == Reading ? rects_[column].left() : rects_[column].right() + 1 - width;
}

QRect ReadabilityLine::glyphBox(Column column, qreal from, qreal to) const
{
    return QRect(QPoint(int(std::floor(from)) - GlyphSlack, rects_[column].top()),
                 QPoint(int(std::ceil(to)) + GlyphSlack, rects_[column].bottom()));
}

QRect ReadabilityLine::changedPart(Column column, const QString &was, const QString &is)
{
    // 4.47:1 becoming 4.51:1 keeps its glyphs in their places: only the two that differ are
    // painted again, with room for a glyph's edge drawn past its advance.
    QVarLengthArray<qreal, 16> before, after;
    if (was.size() != is.size() || !figures().places(was, &before) || !figures().places(is, &after) || before != after)
        return rects_[column];
    const qreal left = figureLeft(column, after.back());
    QRect part;
    for (qsizetype i = 0; i < is.size(); ++i) {
        if (was[i] == is[i])
            continue;
        part |= glyphBox(column, left + after[i], left + after[i + 1]);
    }
    return part;
}

void ReadabilityLine::setSpoken(const ReadabilityRow &row, Level level)
{
    row_ = row;
    level_ = level;
}

QString ReadabilityLine::spokenName() const
{
    if (row_.pair.isEmpty())
        return QStringList(texts_.begin(), texts_.end()).join(QLatin1Char(' ')).simplified();
    const bool pass = passes(row_, level_);
    QString verdict;
    if (isLinkTextRow(row_))
        verdict = (pass ? QStringLiteral("passes 3:1") : QStringLiteral("fails 3:1"))
                  + QStringLiteral(", which matters when links are not underlined");
    else
        verdict = (pass ? QStringLiteral("passes ") : QStringLiteral("fails ")) + levelName(level_);
    return row_.pair + QStringLiteral(", ") + ratioCell(row_.ratio) + QStringLiteral(", ") + verdict;
}

FigureGlyphs::FigureGlyphs(const QFont &font)
    : font_(QRawFont::fromFont(font))
{
    const QFontMetricsF metrics(font);
    ascent_ = metrics.ascent();
    // As a laid-out line: whole pixels.
    height_ = std::ceil(metrics.ascent() + metrics.descent());
    if (!font_.isValid())
        return;
    const QString figures = QStringLiteral("0123456789.:-");
    const QList<quint32> glyphs = font_.glyphIndexesForString(figures);
    const QList<QPointF> advances = font_.advancesForGlyphIndexes(glyphs);
    for (qsizetype i = 0; i < figures.size() && i < glyphs.size() && i < advances.size(); ++i) {
        const char16_t c = figures[i].unicode();
        glyphs_[c] = glyphs[i];
        advances_[c] = advances[i].x();
        known_[c] = glyphs[i] != 0;
    }
}

bool FigureGlyphs::places(QStringView text, QVarLengthArray<qreal, 16> *xs) const
{
    xs->clear();
    qreal x = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u > Last || !known_[u])
            return false;
        xs->append(x);
        x += advances_[u];
    }
    xs->append(x);
    return true;
}

bool FigureGlyphs::layOut(const QString &text, QGlyphRun *run, qreal *width) const
{
    QVarLengthArray<qreal, 16> xs;
    if (!places(text, &xs))
        return false;
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(text.size());
    positions.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        glyphs.append(glyphs_[text[i].unicode()]);
        positions.append(QPointF(xs[i], 0));
    }
    run->setRawFont(font_);
    run->setGlyphIndexes(glyphs);
    run->setPositions(positions);
    *width = xs.back();
    return true;
}

void ReadabilityLine::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        layouts_.clear();
        figures_.reset();
    }
    QFrame::changeEvent(event);
}

const QStaticText &ReadabilityLine::laidOut(const QString &text)
{
    auto it = layouts_.find(text);
    if (it == layouts_.end()) {
        if (layouts_.size() > 4096)
            layouts_.clear();
        QStaticText laid(text);
        laid.setTextFormat(Qt::PlainText);
        laid.prepare(QTransform(), font());
        it = layouts_.insert(text, laid);
    }
    return *it;
}

void ReadabilityLine::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // A new figure dirties its own cell: paint the cells asked for, not all between them.
    const QRegion &region = event->region();
    for (const QRect &r : region)
        painter.fillRect(r, palette().window());
    const QColor text = palette().color(QPalette::WindowText);
    for (int c = 0; c < ColumnCount; ++c) {
        if (texts_[c].isEmpty() || !region.intersects(rects_[c]))
            continue;
        const bool left = c == Pair || c == Reading;
        painter.setPen(c >= AA && c <= AAALarge && texts_[c] == QLatin1String("fail") ? QColor(176, 0, 0) : text);
        QGlyphRun run;
        qreal width = 0;
        if (figures().layOut(texts_[c], &run, &width)) {
            const QPointF at(figureLeft(Column(c), width), (height() - figures_->height()) / 2);
            if (!region.contains(rects_[c])) {
                // Only the glyphs that reach into what is painted again.
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> places = run.positions();
                QList<quint32> someGlyphs;
                QList<QPointF> somePlaces;
                for (qsizetype i = 0; i < glyphs.size(); ++i) {
                    const qreal to = i + 1 < places.size() ? places[i + 1].x() : width;
                    if (region.intersects(glyphBox(Column(c), at.x() + places[i].x(), at.x() + to))) {
                        someGlyphs.append(glyphs[i]);
                        somePlaces.append(places[i]);
                    }
                }
                run.setGlyphIndexes(someGlyphs);
                run.setPositions(somePlaces);
            }
            painter.drawGlyphRun(at + QPointF(0, figures_->ascent()), run);
            continue;
        }
        const QStaticText &laid = laidOut(texts_[c]);
        const QSizeF size = laid.size();
        const QPointF at(left ? rects_[c].left() : rects_[c].right() + 1 - size.width(), (height() - size.height()) / 2);
        painter.drawStaticText(at, laid);
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void ReadabilityLine::focusInEvent(QFocusEvent *event)
{
    QFrame::focusInEvent(event);
    update();
}

void ReadabilityLine::focusOutEvent(QFocusEvent *event)
{
    QFrame::focusOutEvent(event);
    update();
}

frmReadability::frmReadability(QWidget *owner, ColourSource &source, Services &services)
    : QWidget(owner, Qt::Window), source_(source), services_(services)
{
    setObjectName(QStringLiteral("frmReadability"));
    static const bool accessibleLines = (QAccessible::installFactory(lineAccessible), true);
    Q_UNUSED(accessibleLines);
    setWindowTitle(QStringLiteral("Readability"));
    setAttribute(Qt::WA_DeleteOnClose);

    // Column widths fit the widest text each column can show.
    const QFontMetrics metrics(font());
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    const std::array<QStringList, ReadabilityLine::ColumnCount> widest{
        QStringList{QStringLiteral("Visited link on background"), QStringLiteral("Active link on background")},
        {QStringLiteral("21.00:1")}, {QStringLiteral("pass"), QStringLiteral("fail")}, {QStringLiteral("fail")},
        {QStringLiteral("fail")}, {QStringLiteral("fail")}, {QStringLiteral("-107.8")}, {QStringLiteral("headings only")},
        {QStringLiteral("21.00:1")}, {QStringLiteral("21.00:1")}};
    std::array<int, ReadabilityLine::ColumnCount> widths{};
    for (int c = 0; c < ReadabilityLine::ColumnCount; ++c) {
        widths[c] = boldMetrics.horizontalAdvance(Headers[c]);
        for (const QString &text : widest[c])
            widths[c] = std::max(widths[c], metrics.horizontalAdvance(text));
        widths[c] += Padding;
    }
    const int fixWidth = QPushButton(QStringLiteral("Fix")).sizeHint().width();

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto *levelRow = new QHBoxLayout;
    auto *lblLevel = new QLabel(QStringLiteral("Fix to &level:"), this);
    optAA = new QRadioButton(QStringLiteral("AA"), this);
    optAA->setObjectName(QStringLiteral("optAA"));
    optAA->setAccessibleName(QStringLiteral("Fix to level AA"));
    optAA->setChecked(true);
    optAAA = new QRadioButton(QStringLiteral("AAA"), this);
    optAAA->setObjectName(QStringLiteral("optAAA"));
    optAAA->setAccessibleName(QStringLiteral("Fix to level AAA"));
    lblLevel->setBuddy(optAA);
    levelRow->addWidget(lblLevel);
    levelRow->addWidget(optAA);
    levelRow->addWidget(optAAA);
    levelRow->addStretch();
    layout->addLayout(levelRow);
    connect(optAAA, &QRadioButton::toggled, this, &frmReadability::showLines);

    auto *table = new QVBoxLayout;
    table->setSpacing(0);
    table->addWidget(new ReadabilityLine(widths, fixWidth, true, this));
    for (int i = 0; i < int(lines.size()); ++i) {
        lines[i] = new ReadabilityLine(widths, fixWidth, false, this);
        lines[i]->setObjectName(QStringLiteral("line%1").arg(i));
        connect(lines[i]->fix, &QPushButton::clicked, this, [this, i] { fixLine(i); });
        table->addWidget(lines[i]);
    }
    layout->addLayout(table);
    const int textWidth = lines[0]->width();

    lblLegend = new QLabel(QStringLiteral("A link told from the text by its colour alone needs 3:1 against the text: "
                                          "the rows against the text matter when links are not underlined."),
                           this);
    lblLegend->setWordWrap(true);
    lblLegend->setFixedWidth(textWidth);
    layout->addWidget(lblLegend);

    lblPicture = new QLabel(this);
    lblPicture->setObjectName(QStringLiteral("lblPicture"));
    lblPicture->setFixedSize(textWidth, metrics.height() + 4);
    layout->addWidget(lblPicture);

    lblNote = new QLabel(this);
    lblNote->setObjectName(QStringLiteral("lblNote"));
    lblNote->setWordWrap(true);
    lblNote->setFixedSize(textWidth, 2 * metrics.lineSpacing() + 4);
    lblNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(lblNote);

    auto *buttons = new QHBoxLayout;
    cmdCopy = new QPushButton(QStringLiteral("&Copy Table"), this);
    cmdCopy->setObjectName(QStringLiteral("cmdCopy"));
    cmdCopy->setAccessibleName(QStringLiteral("Copy the table"));
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAccessibleName(QStringLiteral("Close"));
    buttons->addStretch();
    buttons->addWidget(cmdCopy);
    buttons->addWidget(cmdClose);
    layout->addLayout(buttons);
    connect(cmdCopy, &QPushButton::clicked, this, &frmReadability::copyTable);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);

    auto *copy = new QAction(this);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WindowShortcut);
    connect(copy, &QAction::triggered, this, &frmReadability::copyTable);
    addAction(copy);

    meter = new PictureMeter(this);
    connect(meter, &PictureMeter::changed, this, &frmReadability::showPicture);
    connect(&source_, &ColourSource::changed, this, &frmReadability::refresh);
    refresh();

    // Beside the main window, where it hides none of the colour controls.
    const QRect screen = owner->screen()->availableGeometry();
    const QPoint beside = owner->frameGeometry().topRight() + QPoint(8, 0);
    if (beside.x() + sizeHint().width() <= screen.right())
        move(beside);
}

frmReadability::~frmReadability() = default;

Level frmReadability::level() const
{
    return optAAA->isChecked() ? Level::AAA : Level::AA;
}

void frmReadability::refresh()
{
    rows_ = readabilityRows(source_.colours(), rows_);
    showLines();

    // Look for the picture again only when its name or the folders it may be in have moved.
    if (source_.imageName() != imageName_ || source_.pictureFolders() != folders_)
        findPicture();
    const ColorTable &t = source_.colours();
    meter->setColours(colourOf(t, Background), {colourOf(t, Text), colourOf(t, Link), colourOf(t, ALink), colourOf(t, VLink)});
}

void frmReadability::findPicture()
{
    imageName_ = source_.imageName();
    folders_ = source_.pictureFolders();
    meter->setPicture(colour::findPicture(imageName_, folders_));
    showPicture();
}

std::optional<PictureContrast> frmReadability::pictureFor(int line) const
{
    const QList<PictureContrast> results = meter->results();
    if (line >= PictureLines || line >= results.size())
        return std::nullopt;
    return results[line];
}

void frmReadability::showLines()
{
    const Level chosen = level();
    const bool again = chosen == shownLevel_ && shownRows_.size() == rows_.size();
    for (int i = 0; i < int(lines.size()) && i < rows_.size(); ++i) {
        const ReadabilityRow &row = rows_[i];
        // A drag step moves one colour: the lines of the other pairs stay as they are.
        if (again && sameColours(shownRows_[i], row))
            continue;
        ReadabilityLine *line = lines[i];
        line->setCell(ReadabilityLine::Pair, row.pair);
        line->setCell(ReadabilityLine::Ratio, ratioCell(row.ratio));
        line->setCell(ReadabilityLine::AA, mark(row.aa));
        line->setCell(ReadabilityLine::AALarge, mark(row.aaLarge));
        line->setCell(ReadabilityLine::AAA, mark(row.aaa));
        line->setCell(ReadabilityLine::AAALarge, mark(row.aaaLarge));
        line->setCell(ReadabilityLine::Lc, apcaText(row.apca));
        line->setCell(ReadabilityLine::Reading, row.apcaReading);

        const bool pass = passes(row, chosen);
        line->setSpoken(row, chosen);
        // A line's pair never changes: its button is named once.
        if (line->fix->accessibleName().isEmpty())
            line->fix->setAccessibleName(QStringLiteral("Fix the ") + roleName(row.role) + QStringLiteral(" colour"));
        if (line->fix->isHidden() == pass)
            continue;
        line->fix->setVisible(!pass);
    }
    shownRows_ = rows_;
    shownLevel_ = chosen;
}

void frmReadability::showPicture()
{
    const bool measuring = meter->state() == PictureMeter::State::Reading
                           || (meter->state() == PictureMeter::State::Ready && meter->results().isEmpty());
    for (int i = 0; i < int(lines.size()); ++i) {
        const std::optional<PictureContrast> stats = pictureFor(i);
        const QString none = i < PictureLines && measuring ? QStringLiteral("…") : QStringLiteral("–");
        lines[i]->setCell(ReadabilityLine::PictureWorst, stats ? ratioCell(stats->worst) : none);
        lines[i]->setCell(ReadabilityLine::PictureTypical, stats ? ratioCell(stats->typical) : none);
    }

    QString text;
    switch (meter->state()) {
    case PictureMeter::State::None:
        text = imageName_.isEmpty() ? QStringLiteral("No background picture.")
                                    : QStringLiteral("Background picture not found: %1").arg(imageName_);
        break;
    case PictureMeter::State::Reading:
        text = QStringLiteral("Reading the background picture %1 …").arg(meter->path());
        break;
    case PictureMeter::State::Failed:
        text = QStringLiteral("Cannot read the background picture %1: %2").arg(meter->path(), meter->error());
        break;
    case PictureMeter::State::Ready:
        text = QStringLiteral("Over the picture %1 (measured at %2 × %3 pixels): the worst place, and what 95 % of it reaches.")
                   .arg(QFileInfo(meter->path()).fileName())
                   .arg(meter->sampleSize().width())
                   .arg(meter->sampleSize().height());
        break;
    }
    lblPicture->setToolTip(text);
    lblPicture->setText(lblPicture->fontMetrics().elidedText(text, Qt::ElideMiddle, lblPicture->width()));
}

void frmReadability::fixLine(int index)
{
    if (index < 0 || index >= rows_.size())
        return;
    const ReadabilityRow row = rows_[index];
    const Property role = row.role;
    const ColorTable &t = source_.colours();
    const Rgb start = colourOf(t, role);
    QList<ContrastGoal> goals{{colourOf(t, Background), normalTextMinimum(level())}};
    if (role == Link || role == VLink)
        goals.append({colourOf(t, Text), LinkFromTextMinimum});
    // With the lock on, a picked colour turns grey: look among the greys.
    const bool grey = source_.greyOnly();

    QString note;
    std::optional<Rgb> fixed = nearestPassing(start, goals, grey);
    if (!fixed && goals.size() > 1) {
        fixed = nearestPassing(start, {goals[0]}, grey);
        note = QStringLiteral("No colour of this hue passes both against the background and against the text; "
                              "the %1 now passes against the background only.")
                   .arg(roleName(role));
    }
    if (!fixed) {
        lblNote->setText(QStringLiteral("No %1 colour reaches %2 against this background.")
                             .arg(grey ? QStringLiteral("grey") : QStringLiteral("colour of this hue"), levelName(level())));
        return;
    }
    if (note.isEmpty())
        note = QStringLiteral("The %1 colour moved to #%2.")
                   .arg(roleName(role), QString::asprintf("%02X%02X%02X", fixed->red, fixed->green, fixed->blue));
    if (grey)
        note += QStringLiteral(" Lock RGB Controls is ticked, so the fix is a grey.");
    lblNote->setText(note);
    source_.setColour(role, *fixed);
    lines[index]->setFocus();
}

QString frmReadability::tableText() const
{
    if (meter->state() != PictureMeter::State::Ready || meter->results().isEmpty())
        return readabilityText(rows_);
    QList<std::optional<PictureContrast>> picture;
    for (int i = 0; i < rows_.size(); ++i)
        picture.append(pictureFor(i));
    return readabilityText(rows_, picture);
}

void frmReadability::copyTable()
{
    services_.setClipboardText(tableText());
}

void frmReadability::changeEvent(QEvent *event)
{
    // A picture may have appeared, or the document moved, while the window was away.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        findPicture();
    QWidget::changeEvent(event);
}
