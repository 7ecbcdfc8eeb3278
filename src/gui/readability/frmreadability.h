#pragma once

#include "core/colour/readability.h"

#include <QFrame>
#include <QGlyphRun>
#include <QRawFont>
#include <QHash>
#include <QStaticText>
#include <QVarLengthArray>
#include <QWidget>
#include <array>
#include <optional>

class PictureMeter;
class QLabel;
class QPushButton;
class QRadioButton;
class ColourSource;
class Services;

// Draws figures such as "4.47:1" and "-68.5" from glyphs looked up once, so that a figure never
// seen before (each drag step brings some) costs no text layout. They are set without kerning,
// as figures in a table are. Other text is not its job.
class FigureGlyphs
{
public:
    explicit FigureGlyphs(const QFont &font);
    // The glyphs of text laid side by side from x = 0 on the baseline; false when text holds
    // a character that is not a figure.
    bool layOut(const QString &text, QGlyphRun *run, qreal *width) const;
    // Where each glyph of text starts, and last where the text ends; false as for layOut.
    bool places(QStringView text, QVarLengthArray<qreal, 16> *xs) const;
    qreal ascent() const { return ascent_; }
    qreal height() const { return height_; }

private:
    static constexpr char16_t Last = u':';
    QRawFont font_;
    std::array<quint32, Last + 1> glyphs_{};
    std::array<qreal, Last + 1> advances_{};
    std::array<bool, Last + 1> known_{};
    qreal ascent_ = 0, height_ = 0;
};

// One pair's line of the readability table. It draws its own cells from laid-out text that
// it keeps, so that a new figure costs one small repaint and never lays the window out again.
// Takes the focus so that a screen reader reads the pair, its ratio and its verdict.
class ReadabilityLine : public QFrame
{
    Q_OBJECT
public:
    enum Column { Pair, Ratio, AA, AALarge, AAA, AAALarge, Lc, Reading, PictureWorst, PictureTypical, ColumnCount };

    // A header line when header is true.
    ReadabilityLine(const std::array<int, ColumnCount> &widths, int fixWidth, bool header, QWidget *parent);

    void setCell(Column column, const QString &text);
    QString cell(Column column) const { return texts_[column]; }
    // What assistive technology reads for the line: its pair, ratio and verdict. Worked out
    // only when asked, so that a drag step does not pay for it.
    void setSpoken(const colour::ReadabilityRow &row, colour::Level level);
    QString spokenName() const;

    QPushButton *fix = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    const QStaticText &laidOut(const QString &text);
    const FigureGlyphs &figures();
    // Where a figure of the given width starts in its cell.
    qreal figureLeft(Column column, qreal width) const;
    // The cell's strip under a glyph from x = from to to, with room for its edges.
    QRect glyphBox(Column column, qreal from, qreal to) const;
    // What must be painted again when a cell's text changes from was to is.
    QRect changedPart(Column column, const QString &was, const QString &is);

    std::array<QString, ColumnCount> texts_;
    colour::ReadabilityRow row_{};
    colour::Level level_ = colour::Level::AA;
    std::array<QRect, ColumnCount> rects_;
    // Words and marks come back as a bar moves to and fro: keep their layout.
    QHash<QString, QStaticText> layouts_;
    std::optional<FigureGlyphs> figures_;
};

// The readability window: every pair of the page's colours with its WCAG ratio, the marks of
// each level, the APCA lightness contrast and, with a background picture, the contrast over
// it; a Fix beside each failing pair. Follows every change of the main window's colours.
class frmReadability : public QWidget
{
    Q_OBJECT
public:
    frmReadability(QWidget *owner, ColourSource &source, Services &services);
    ~frmReadability() override;

    colour::Level level() const;
    // The table as Ctrl+C copies it.
    QString tableText() const;
    // Reads the colours and the image name again and shows them.
    void refresh();
    // Moves the colour of a line's role to the nearest one that passes.
    void fixLine(int line);

    QRadioButton *optAA = nullptr;
    QRadioButton *optAAA = nullptr;
    std::array<ReadabilityLine *, 6> lines{};
    QLabel *lblLegend = nullptr;
    QLabel *lblPicture = nullptr;
    QLabel *lblNote = nullptr;
    QPushButton *cmdCopy = nullptr;
    QPushButton *cmdClose = nullptr;
    PictureMeter *meter = nullptr;

protected:
    void changeEvent(QEvent *event) override;

private:
    void showLines();
    void showPicture();
    void findPicture();
    void copyTable();
    std::optional<colour::PictureContrast> pictureFor(int line) const;

    ColourSource &source_;
    Services &services_;
    QList<colour::ReadabilityRow> rows_;
    // What the lines show now.
    QList<colour::ReadabilityRow> shownRows_;
    colour::Level shownLevel_ = colour::Level::AA;
    QString imageName_;
    // Where the picture was last looked for.
    QStringList folders_;
};
