#pragma once

#include <QWidget>

#include <memory>

class IProfile;

// Where a sub-editor sits (the profiles panel): it hands out the profile to
// show and takes it back once a change has been written into it.
class IProfileSubEditorHost {
public:
    // The profile the sub-editor edits, or null.
    virtual std::shared_ptr<IProfile> GetCurrentProfile() const = 0;
    virtual void PutCurrentProfile(std::shared_ptr<IProfile> profile) = 0;

protected:
    ~IProfileSubEditorHost() = default;
};

// A format's stream settings below the profile tree. It shows the current
// profile of the panel and writes every change into it at once.
class CProfileSubEditor : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Fills the value lists for the current device and format.
    virtual void FillLists() = 0;
    // Shows the panel's current profile.
    virtual void LoadFromProfile() = 0;
    // Each value list and number box takes the wheel only once the user
    // works in it: every choice is written into the profile at once, and a
    // codec chosen anew brings its encoder settings back to their defaults.
    void TakeWheelOnlyWhenFocused();

protected:
    // Enter and Esc inside a sub-editor do nothing.
    void keyPressEvent(QKeyEvent* event) override;
};
