#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <mutex>
#include <optional>

#include "common/UserDefaultsStore.h"

class QSettings;

// The user's saved preferences: an INI file under $XDG_CONFIG_HOME (through QSettings), or a
// store in memory for tests. Every change made through this object is written to the file at once
// and announced with changed(key). It is also the engine's view of the preferences
// (UserDefaultsStore), so the same object serves the engine and the Qt side. The application makes
// one (EngineEnvironment::desktop()) and hands it to the hosts and views.
class UserDefaults : public QObject, public common::UserDefaultsStore {
    Q_OBJECT
  public:
    // A store backed by the INI file at `path`.
    explicit UserDefaults(const QString& path, QObject* parent = nullptr);
    // A store in memory only.
    static std::shared_ptr<UserDefaults> inMemory();
    ~UserDefaults() override;

    // The file of the application's store: $XDG_CONFIG_HOME/Tessarine/Tessarine.conf.
    static QString standardPath();

    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void removeValue(const QString& key);

    // Keys of the interface's preferences, with typed accessors that give each its default.
    static constexpr const char* appearanceKey = "appearance";
    static constexpr const char* uiTextScaleKey = "uiTextScale";
    static constexpr const char* presentationKey = "tessarinePresentation";
    static constexpr const char* showClickableAreasKey = "tessarineShowClickableAreas";
    static constexpr const char* midiPreferredOutputNameKey = "midiPreferredOutputName";

    // "system" when absent.
    QString appearance() const;
    void setAppearance(const QString& value);
    // The stored number as it is (window roots clamp it to a step); 1.0 when absent or not a number.
    double uiTextScale() const;
    void setUITextScale(double value);
    // The raw value of the main window's presentation; "system" when absent.
    QString tessarinePresentation() const;
    void setTessarinePresentation(const QString& value);
    // False when absent.
    bool tessarineShowClickableAreas() const;
    void setTessarineShowClickableAreas(bool value);
    // The chosen MIDI output's name; empty (automatic) when absent.
    QString midiPreferredOutputName() const;
    void setMIDIPreferredOutputName(const QString& value);

    // Where the file is; empty for a store in memory.
    QString filePath() const;

    // UserDefaultsStore
    std::optional<bool> boolValue(std::string_view key) const override;
    std::optional<std::string> stringValue(std::string_view key) const override;
    std::optional<double> doubleValue(std::string_view key) const override;
    void setBool(std::string_view key, bool value) override;
    void setString(std::string_view key, std::string_view value) override;
    void setDouble(std::string_view key, double value) override;
    void remove(std::string_view key) override;

    // Where the original bytes of a file that did not read whole were kept; empty until then.
    QString keptUnreadableCopy() const;

  signals:
    void changed(const QString& key);
    // The file did not read whole, and before its first rewrite (which keeps only what was read)
    // its original bytes were copied to `copy`. Sent once.
    void unreadableFileKept(const QString& copy);

  private:
    UserDefaults();
    // Before the first write: keeps the original bytes of a file that did not read whole beside it.
    // Called with the lock held; answers the copy's path when it was made just now.
    std::optional<QString> keepUnreadableOriginal();

    mutable std::recursive_mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    // The file's bytes as they were when it did not read whole, until they are kept.
    std::optional<QByteArray> unreadableOriginal_;
    QString keptUnreadableCopy_;
    QVariantMap memory_;
};
