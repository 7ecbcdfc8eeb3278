#include "gui/readability/picturemeter.h"
#include "gui/readability/picturesource.h"

PictureMeter::PictureMeter(QObject *parent)
    : QObject(parent)
{
    pool_.setMaxThreadCount(1);
}

PictureMeter::~PictureMeter()
{
    // The jobs post their answers to this object: let the running one end first.
    pool_.waitForDone();
}

void PictureMeter::setPicture(const QString &path)
{
    if (path == path_)
        return;
    path_ = path;
    ++generation_;
    pixels_ = {};
    results_.clear();
    error_.clear();
    state_ = path.isEmpty() ? State::None : State::Reading;
    readPending_ = !path.isEmpty();
    measurePending_ = false;
    startNext();
    emit changed();
}

void PictureMeter::setColours(colour::Rgb background, const QList<colour::Rgb> &foregrounds)
{
    if (background == background_ && foregrounds == foregrounds_ && !results_.isEmpty())
        return;
    background_ = background;
    foregrounds_ = foregrounds;
    if (state_ == State::Ready) {
        measurePending_ = true;
        startNext();
    }
}

void PictureMeter::startNext()
{
    if (busy_)
        return;
    const int generation = generation_;
    if (readPending_) {
        readPending_ = false;
        busy_ = true;
        pool_.start([this, generation, path = path_] {
            QString error;
            const colour::Pixels pixels = readability::readPicture(path, &error);
            QMetaObject::invokeMethod(this, [this, generation, pixels, error] { pictureRead(generation, pixels, error); },
                                      Qt::QueuedConnection);
        });
    } else if (measurePending_) {
        measurePending_ = false;
        busy_ = true;
        pool_.start([this, generation, pixels = pixels_, background = background_, foregrounds = foregrounds_] {
            const QList<colour::PictureContrast> results = colour::pictureContrast(pixels, background, foregrounds);
            QMetaObject::invokeMethod(this, [this, generation, results] { measured(generation, results); },
                                      Qt::QueuedConnection);
        });
    }
}

void PictureMeter::pictureRead(int generation, const colour::Pixels &pixels, const QString &error)
{
    busy_ = false;
    if (generation == generation_) {
        pixels_ = pixels;
        const bool ok = pixels.width > 0 && pixels.height > 0;
        state_ = ok ? State::Ready : State::Failed;
        error_ = ok ? QString() : error;
        measurePending_ = ok;
        emit changed();
    }
    startNext();
}

void PictureMeter::measured(int generation, const QList<colour::PictureContrast> &results)
{
    busy_ = false;
    if (generation == generation_) {
        results_ = results;
        emit changed();
    }
    startNext();
}
