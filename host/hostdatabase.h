#pragma once

#include "component/result.h"
#include "sqldialect.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <memory>

namespace tovradocs::Internal {

class SqlRecordset;

// One open practice database: the connection, the write transaction shared
// by the recordsets that write, the key counters and the numbered settings.
// Recordsets keep it alive, so they may outlive the host that opened them.
// Used on the thread that opened it.
class HostDatabase : public std::enable_shared_from_this<HostDatabase>
{
public:
    // How many keys one GenerateEntrycode call reserves for its caller's run.
    static constexpr qint64 KeyBlock = 1000;

    // A SQLite file path or "postgresql://user[:password]@host[:port]/database".
    static Result<std::shared_ptr<HostDatabase>> open(const QString &database);
    ~HostDatabase();
    HostDatabase(const HostDatabase &) = delete;
    HostDatabase &operator=(const HostDatabase &) = delete;

    Dialect dialect() const { return m_dialect; }
    QSqlDatabase database() const;
    // The SQLite file, or the URL without its password.
    QString location() const { return m_location; }

    // All of the following throw HostError.
    std::unique_ptr<SqlRecordset> select(const QString &sql);
    void execute(const QString &sql);

    // The write transaction: the first writer opens it, the last one to
    // finish commits it. Each statement inside runs through guardedWrite so
    // that a failing one leaves the earlier ones in place.
    void beginWrite();
    void endWrite();
    // Undoes the whole open write transaction, whatever its depth.
    void rollbackWrite();
    bool inWrite() const { return m_writeDepth > 0; }
    template<typename F>
    void guardedWrite(F &&statement)
    {
        if (m_dialect != Dialect::PostgreSQL || m_writeDepth == 0) {
            // SQLite undoes only the failing statement by itself.
            statement();
            return;
        }
        run(QStringLiteral("SAVEPOINT tovra_row"));
        try {
            statement();
        } catch (...) {
            run(QStringLiteral("ROLLBACK TO SAVEPOINT tovra_row"));
            run(QStringLiteral("RELEASE SAVEPOINT tovra_row"));
            throw;
        }
        run(QStringLiteral("RELEASE SAVEPOINT tovra_row"));
    }

    // The first key of a block reserved for the caller; the caller may use
    // the following keys of the block for the rest of its run.
    qint32 generateKey(const QString &table, const QString &keyField);
    // Called after a row with this key was written: keeps the counter past
    // it and extends the reserved block while a long run uses it up.
    void noteKeyWritten(const QString &table, qint64 key);

    QVariant setting(int number);
    void setSetting(int number, const QVariant &value);

private:
    HostDatabase() = default;
    void run(const QString &sql);
    void runOn(QSqlDatabase &db, const QString &sql);
    QSqlDatabase keyDatabase() const;
    qint64 counterUpdate(const QString &sql, const QVariantList &values, bool returnsValue);
    void ensureCounter(const QString &table);

    struct KeyBlockState
    {
        qint64 start = 0;
        qint64 end = 0;
        qint64 floor = 0; // the counter is known to be at least this
        bool extendFailed = false;
    };

    Dialect m_dialect = Dialect::SQLite;
    QString m_connection;
    QString m_keyConnection; // PostgreSQL: keys commit at once on their own connection
    QString m_location;
    int m_writeDepth = 0;
    QHash<QString, KeyBlockState> m_keys;
};

} // namespace tovradocs::Internal
