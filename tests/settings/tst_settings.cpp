// The settings file nozioli.ini: which one is read, what each key may say, and
// the message that names the file, the key and what to do when a setting
// cannot be used.
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

class TstSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    QString startFolder = QDir::currentPath();

    // "@" stands for the test's folder, which holds the current folder
    // "corrente", the user's configuration "utente" and the system's "sistema".
    QString at(QString text) const { return text.replace(u'@', dir->path() + u'/'); }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        for (const char *folder : {"corrente", "utente", "sistema", "condivisa", "altra"})
            QVERIFY(QDir(dir->path()).mkdir(QString::fromUtf8(folder)));
        qputenv("XDG_CONFIG_HOME", at(QStringLiteral("@utente")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", at(QStringLiteral("@sistema")).toUtf8());
        QVERIFY(QDir::setCurrent(at(QStringLiteral("@corrente"))));
    }

    void cleanup() { QDir::setCurrent(startFolder); }

    void firstFileFoundWins_data()
    {
        QTest::addColumn<QStringList>("files");     // where a settings file is written, each naming its own folder
        QTest::addColumn<QString>("read");
        const QString current = QStringLiteral("@corrente/nozioli.ini");
        const QString user = QStringLiteral("@utente/nozioli/nozioli.ini");
        const QString system = QStringLiteral("@sistema/nozioli/nozioli.ini");
        QTest::newRow("none") << QStringList() << QString();
        QTest::newRow("system only") << QStringList{system} << system;
        QTest::newRow("user before system") << QStringList{system, user} << user;
        QTest::newRow("current folder before all") << QStringList{system, user, current} << current;
    }

    void firstFileFoundWins()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, read);
        for (const QString &file : files)
            QVERIFY(writeFile(at(file), "[archivio]\ncartella=.\n"));
        QString error;
        const std::optional<Settings> s = settings::load(&error);
        QVERIFY2(s, qPrintable(error));
        QCOMPARE(s->file, read.isEmpty() ? QString() : at(read));
        QCOMPARE(s->archiveFolder, read.isEmpty() ? QString() : QFileInfo(at(read)).absolutePath());
        QCOMPARE(settings::fullScreen(*s), false);   // maximized unless set
        QCOMPARE(settings::userFile(), at(QStringLiteral("@utente/nozioli/nozioli.ini")));
        QCOMPARE(settings::systemFile(), at(QStringLiteral("@sistema/nozioli/nozioli.ini")));
    }

    void values_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("folder");        // the archive's folder read; empty for the current folder
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("absolute folder, not full-screen")
            << QByteArray("[archivio]\ncartella=@condivisa\n[finestra]\nschermo-intero=false\n")
            << QStringLiteral("@condivisa") << false;
        QTest::newRow("folder relative to the file") << QByteArray("[archivio]\ncartella=../condivisa/\n")
                                                     << QStringLiteral("@condivisa") << false;
        QTest::newRow("quoted folder with a comma")
            << QByteArray("[archivio]\ncartella=\"@3A, storia\"\n") << QStringLiteral("@3A, storia") << false;
        QTest::newRow("empty values are unset") << QByteArray("[archivio]\ncartella=\n[finestra]\nschermo-intero=\n")
                                                << QString() << false;
        QTest::newRow("sì") << QByteArray("[finestra]\nschermo-intero=Sì\n") << QString() << true;
        QTest::newRow("no") << QByteArray("[finestra]\nschermo-intero=no\n") << QString() << false;
        QTest::newRow("0") << QByteArray("[finestra]\nschermo-intero=0\n") << QString() << false;
        QTest::newRow("other keys are left to others")
            << QByteArray("[archivio]\nstampante=x\n[altro]\nchiave=1\n") << QString() << false;
    }

    void serverAddress_data()
    {
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<QString>("named");     // what the refusal must name; empty when the address is taken
        QTest::newRow("socket folder and query kept as written")
            << QByteArray("postgresql://alunni@%2Fvar%2Frun%2Fpostgresql:5433/nozioli?sslmode=verify-full&passfile=/etc/p")
            << QString();
        QTest::newRow("password in the address") << QByteArray("postgresql://alunni:segreta@scuola/nozioli")
                                                 << QStringLiteral(".pgpass");
        QTest::newRow("password in the query") << QByteArray("postgres://alunni@scuola/nozioli?password=segreta")
                                               << QStringLiteral(".pgpass");
        QTest::newRow("not PostgreSQL") << QByteArray("mysql://scuola/nozioli") << QStringLiteral("mysql://scuola");
    }

    void serverAddress()
    {
        QFETCH(QByteArray, server);
        QFETCH(QString, named);
        QVERIFY(writeFile(QStringLiteral("nozioli.ini"), "[archivio]\ncartella=.\nserver=\"" + server + "\"\n"));
        QString error;
        const std::optional<Settings> s = settings::load(&error);
        if (named.isEmpty()) {
            QVERIFY2(s, qPrintable(error));
            QCOMPARE(s->server, QString::fromLatin1(server));
        } else {
            QVERIFY(!s);
            QVERIFY2(error.contains(QString::fromUtf8("«server»")) && error.contains(named), qPrintable(error));
            QVERIFY2(!error.contains(QStringLiteral("segreta")), "a password is never repeated");
        }
    }

    void commandLine()
    {
        Settings maximized;
        maximized.fullScreen = false;
        const QStringList plain {QStringLiteral("nozioli")};
        const QStringList full {QStringLiteral("nozioli"), QStringLiteral("--schermo-intero")};
        QVERIFY(!settings::fullScreen(settings::withCommandLine(Settings(), plain)));
        QVERIFY(settings::fullScreen(settings::withCommandLine(Settings(), full)));
        QVERIFY2(settings::fullScreen(settings::withCommandLine(maximized, full)), "the option wins over the file");
    }

    void values()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, folder);
        QFETCH(bool, fullScreen);
        QVERIFY(QDir().mkpath(at(QStringLiteral("@3A, storia"))));
        QVERIFY(writeFile(QStringLiteral("nozioli.ini"), at(QString::fromUtf8(ini)).toUtf8()));
        QString error;
        const std::optional<Settings> s = settings::load(&error);
        QVERIFY2(s, qPrintable(error));
        QCOMPARE(s->archiveFolder, folder.isEmpty() ? QString() : at(folder));
        QCOMPARE(settings::fullScreen(*s), fullScreen);
    }

    void unusableSettings_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("named");     // what the message must name
        QTest::newRow("folder that does not exist")
            << QByteArray("[archivio]\ncartella=@manca\n")
            << QStringList{QString::fromUtf8("«cartella»"), QStringLiteral("[archivio]"), QStringLiteral("@manca"),
                           QStringLiteral("non esiste"), QStringLiteral("configura --cartella")};
        QTest::newRow("file in place of the folder")
            << QByteArray("[archivio]\ncartella=nozioli.ini\n")
            << QStringList{QString::fromUtf8("«cartella»"), QStringLiteral("non è una cartella")};
        QTest::newRow("comma outside quotes")
            << QByteArray("[archivio]\ncartella=@3A, storia\n")
            << QStringList{QString::fromUtf8("«cartella»"), QStringLiteral("virgolette")};
        QTest::newRow("not a boolean")
            << QByteArray("[finestra]\nschermo-intero=forse\n")
            << QStringList{QString::fromUtf8("«schermo-intero»"), QStringLiteral("[finestra]"),
                           QString::fromUtf8("«forse»"), QStringLiteral("schermo-intero=true")};
    }

    void unusableSettings()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, named);
        const QString file = at(QStringLiteral("@sistema/nozioli/nozioli.ini"));
        QVERIFY(writeFile(file, at(QString::fromUtf8(ini)).toUtf8()));
        QString error;
        QVERIFY(!settings::load(&error));
        QVERIFY2(error.contains(QString::fromUtf8("«%1»").arg(file)), qPrintable(error));
        for (const QString &part : named)
            QVERIFY2(error.contains(at(part)), qPrintable(error));
    }

    void writeKeepsTheOtherSettings()
    {
        const QString file = at(QStringLiteral("@utente/nozioli/nozioli.ini"));
        QString error;
        QVERIFY(!settings::writeArchiveFolder(file, at(QStringLiteral("@manca")), &error));
        QVERIFY2(error.contains(QStringLiteral("non esiste")) && !QFile::exists(file), qPrintable(error));

        QVERIFY(writeFile(file, "[finestra]\nschermo-intero=false\n[archivio]\nstampante=x\ncartella=@altra\n"));
        QVERIFY2(settings::writeArchiveFolder(file, QStringLiteral("../condivisa"), &error), qPrintable(error));
        const std::optional<Settings> s = settings::load(&error);
        QVERIFY2(s, qPrintable(error));
        QCOMPARE(s->file, file);
        QCOMPARE(s->archiveFolder, at(QStringLiteral("@condivisa")));
        QCOMPARE(s->fullScreen, std::optional<bool>(false));
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("archivio/stampante")).toString(),
                 QStringLiteral("x"));
    }
};

QTEST_GUILESS_MAIN(TstSettings)
#include "tst_settings.moc"
