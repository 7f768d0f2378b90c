#pragma once

#include <QObject>

class TessarineDocument;

// What the drives panel asks of the companion integration: whether a matching Yarrow Rozo was found,
// editing a drive's disk in its shared editor, opening its software library, and locating it. The
// panel works without one: no companion means "not installed".
class DriveCompanion : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    ~DriveCompanion() override = default;

    virtual bool editorAvailable() const = 0;
    virtual void edit(int driveNumber, TessarineDocument& document) = 0;
    virtual void showLibrary(TessarineDocument& document, int driveNumber) = 0;
    virtual void locateYarrowRozo() = 0;

  signals:
    void editorAvailableChanged();
};
