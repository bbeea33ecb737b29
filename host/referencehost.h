#pragma once

#include <tovradocs/datalink.h>

#include "component/result.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>

class QWidget;

namespace tovradocs {

struct HostOptions
{
    // A SQLite file path, or a connection URL
    // "postgresql://user[:password]@host[:port]/database".
    QString database;
    QString libraryFolder;   // where library files go; created when missing
    QString dataFolder;      // relative library paths (LIBRARY..., HELP...) resolve here
    bool createDemoPractice = false; // fill an empty database with the demo practice
    // Give empty category and transition lists their standard rows (a new
    // practice without the demo).
    bool createStandardLists = false;
};

namespace Internal {
class HostDatabase;
}

// The reference host: a real DataLink over SQLite or PostgreSQL. The practice
// database and the list database (SystemLists, Videos) are one database.
// Recordsets it hands out stay usable after the host is gone. Used on the
// user-interface thread.
class ReferenceHost : public DataLink
{
public:
    static Internal::Result<std::shared_ptr<ReferenceHost>> open(const HostOptions &options);
    ~ReferenceHost() override;

    bool FillRecordSet(std::unique_ptr<Recordset> &rs, const QString &sql) override;
    bool FillLibRecordSet(std::unique_ptr<Recordset> &rs, const QString &sql) override;
    bool FillDaoRecordSet(std::unique_ptr<Recordset> &rs, const QString &sql) override;
    void ExecuteStmt(bool flag, const QString &sql) override;

    qint32 GenerateEntrycode(bool flag, const QString &table, const QString &keyField) override;
    QString NextFileName(qint16 kind, qint32 bookCode, qint32 entryCode, const QString &extension) override;
    QString GetLibraryFilesFolder() override;

    QVariant GetSystemSetting(qint16 number) override;
    void SetSystemSetting(qint16 &number, qint16 &value) override;

    void PassMessage(const QString &text, qint32 style, const QString &title = QString(),
                     qint32 reserved = 0) override;
    void ShowHelp(const QString &topicFile) override;
    void SpeakControlText(QWidget *control) override;

    qint32 GetPatientData(QString &patientName) override;
    QString GetNameOfPatient(qint32 &patientCode) override;
    qint32 GetLibraryEntry(QString &bookName) override;
    QString SelectDocument(qint32 contentType) override;

    QString GetDBPath(bool flag) override;
    qint32 GetColor() override;
    QImage GetRemoteIcon(qint16 iconSet, qint16 iconNumber) override;

    void EmailDocuments(Dokumentz &documents) override;
    void AddFileToLib(QString &filePath, qint16 &entryType) override;
    void ViewOtherDocument(QString &filePath, QString &description) override;
    bool ViewExtendedFile(qint32 &viewerKind, QString &filePath, QString &caption) override;

    // For the front desk and tests.
    const HostOptions &options() const;
    void setSetting(int number, const QVariant &value);
    // A stored path as a file path: relative library paths ("LIBRARY\...",
    // "HELP\...") are taken from the data folder; '\' becomes '/'.
    QString resolvePath(const QString &storedPath) const;
    // Owner of the host's dialogs.
    void setParentWindow(QWidget *parent);
    QWidget *parentWindow() const;
    // Mail is written as an .eml file into this folder instead of being handed
    // to the desktop's mail program. Empty restores the mail program.
    void setMailDropFolder(const QString &folder);
    // Opens files and addresses for AddFileToLib, ViewOtherDocument,
    // ViewExtendedFile and ShowHelp; defaults to the desktop's application.
    using Opener = std::function<bool(const QUrl &)>;
    void setOpener(Opener opener);
    // The connection; for the front desk's own queries.
    std::shared_ptr<Internal::HostDatabase> database() const;

private:
    ReferenceHost();
    bool fill(std::unique_ptr<Recordset> &rs, const QString &sql);
    bool openUrl(const QUrl &url);
    QWidget *dialogOwner() const;
    // Opens a library file with the desktop's program; tells the user why not.
    bool openStoredFile(const QString &storedPath);

    struct Private;
    std::unique_ptr<Private> d;
};

// How the practice numbers teeth; the tooth-notation object answers in it.
enum class ToothSystem { Fdi, Universal };

// Registers the host's image editor and tooth notation in
// hostObjectFactories().
void registerHostObjects(ToothSystem teeth = ToothSystem::Fdi);

} // namespace tovradocs
