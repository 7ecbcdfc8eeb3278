#pragma once

#include "core/colour/contrast.h"

#include <QObject>
#include <QSize>
#include <QThreadPool>

// Reads the background picture and measures the page's colours over it on a thread of its
// own: asking never waits. Asked again while busy, it keeps only the newest question and
// answers it next.
class PictureMeter : public QObject
{
    Q_OBJECT
public:
    enum class State { None, Reading, Failed, Ready };

    explicit PictureMeter(QObject *parent = nullptr);
    ~PictureMeter() override;

    // The picture to measure over; empty for none.
    void setPicture(const QString &path);
    void setColours(colour::Rgb background, const QList<colour::Rgb> &foregrounds);

    QString path() const { return path_; }
    State state() const { return state_; }
    QString error() const { return error_; }
    QSize sampleSize() const { return QSize(pixels_.width, pixels_.height); }
    // One per foreground, for the colours last measured; empty until the first answer.
    QList<colour::PictureContrast> results() const { return results_; }
    // True while newer colours than those of results() wait to be measured.
    bool behind() const { return busy_ || measurePending_; }

signals:
    void changed();

private:
    void startNext();
    void pictureRead(int generation, const colour::Pixels &pixels, const QString &error);
    void measured(int generation, const QList<colour::PictureContrast> &results);

    QString path_;
    int generation_ = 0;
    State state_ = State::None;
    QString error_;
    colour::Pixels pixels_;
    colour::Rgb background_{};
    QList<colour::Rgb> foregrounds_;
    QList<colour::PictureContrast> results_;
    bool busy_ = false;
    bool readPending_ = false;
    bool measurePending_ = false;
    QThreadPool pool_;
};
