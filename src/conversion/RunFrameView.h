#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

class IMediaSample;
struct CVideoStreamFormat;

// Where the converter page shows the frames a run writes: the player's
// sample view when there is one, else our own small view.
class IRunFrameView {
public:
    virtual ~IRunFrameView() = default;
    // Null detaches the view.
    virtual bool SetVideoWindow(QWidget* window) = 0;
    virtual void SetVideoFormat(const CVideoStreamFormat* format) = 0;
    virtual void ShowSample(const std::shared_ptr<IMediaSample>& sample) = 0;
};

// Paints the last converted frame scaled into its window.
class CRunFrameView final : public QWidget, public IRunFrameView {
    Q_OBJECT
public:
    CRunFrameView();
    bool SetVideoWindow(QWidget* window) override;
    void SetVideoFormat(const CVideoStreamFormat* format) override;
    void ShowSample(const std::shared_ptr<IMediaSample>& sample) override;

    const QImage& Image() const { return m_image; }
    // The frame of a sample as an image; null for audio or an unknown pixel layout.
    static QImage SampleImage(const IMediaSample& sample);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage m_image;
    bool m_hasFormat = false;
};
