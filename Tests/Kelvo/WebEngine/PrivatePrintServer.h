/*
 * Runs a throwaway print system for tests that print for real. The constructor builds a folder
 * tree, writes the configuration and a small shell backend, starts the scheduler, adds the
 * printer, and last of all turns this process towards it. A step found to have failed leaves its
 * reason in `unavailable` and ends the construction there, so a test looks at that field before it
 * prints. A printed job then passes from libcups over the socket to the scheduler and on to the
 * backend, which leaves the files that document() and job() name.
 */
#pragma once

#include "Support/Waiting.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <cups/cups.h>

#include <optional>

namespace KelvoTest {

// A CUPS scheduler of the test's own, on a socket in a temporary folder, with
// one printer that keeps what it is sent: the document in a file, the job's
// copies, options and title in another beside it. The test's process talks
// to it through CUPS_SERVER and libcups's own server setting (libcups reads
// the variable only once per process, so a test that printed before would
// otherwise keep the system's server). Ended with the object.
class PrivatePrintServer {
public:
    static constexpr auto printer = "KelvoTest";

    PrivatePrintServer()
    {
        // Given folders, findExecutable looks only in them and not in PATH, which for ordinary
        // users often lacks /usr/sbin.
        const QString cupsd = QStandardPaths::findExecutable(u"cupsd"_qs, {u"/usr/sbin"_qs, u"/usr/bin"_qs});
        const QString lpadmin = QStandardPaths::findExecutable(u"lpadmin"_qs, {u"/usr/sbin"_qs, u"/usr/bin"_qs});
        if (cupsd.isEmpty() || lpadmin.isEmpty() || !QFile::exists(u"/usr/lib/cups/daemon"_qs)) {
            unavailable = u"no CUPS scheduler here (Debian's cups-daemon and cups-client)"_qs;
            return;
        }
        // The folders come first: the configuration names them, and the links and the backend
        // script below are put inside programs.
        const QString root = folder.path();
        QDir(root).mkpath(u"spool"_qs);
        QDir(root).mkpath(u"cache"_qs);
        QDir(root).mkpath(u"state"_qs);
        QDir(root).mkpath(u"temporary"_qs);
        QDir(root).mkpath(u"log"_qs);
        QDir(root).mkpath(u"programs/backend"_qs);
        QDir(root).mkpath(u"printed"_qs);
        // Qt's flags are hexadecimal digits for owner, user, group and others, not octal: 0x7777
        // lets everybody write here, whichever user the backend runs as.
        QFile::setPermissions(root + u"/printed"_qs, QFile::Permissions(0x7777));
        // The system's scheduler programs, and a device of our own.
        for (const QString& name : QDir(u"/usr/lib/cups"_qs).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (name != u"backend")
                QFile::link(u"/usr/lib/cups/"_qs + name, root + u"/programs/"_qs + name);
        // Without arguments a backend is asked for its devices, so it prints one line and ends.
        // For a job, $3 is the title, $4 the copies, $5 the options and $6 the file, which is
        // absent when the data comes on standard input. The target is the device URI without its
        // scheme: kelvo-test:/tmp/x/printed/document.pdf gives /tmp/x/printed/document.pdf. The
        // job file gets its final name last, so once it appears the document's copying has ended.
        // The script's file name must equal the URI's scheme.
        write(root + u"/programs/backend/kelvo-test"_qs,
              "#!/bin/sh\n"
              "if [ $# -eq 0 ]; then echo 'direct kelvo-test \"Unknown\" \"Kelvo test printer\"'; exit 0; fi\n"
              "out=\"${DEVICE_URI#kelvo-test:}\"\n"
              "printf '%s\\n' \"copies=$4\" \"options=$5\" \"title=$3\" > \"$out.job.part\"\n"
              "if [ -n \"$6\" ]; then cat \"$6\" > \"$out\"; else cat > \"$out\"; fi\n"
              "mv \"$out.job.part\" \"$out.job\"\n");
        // Only its owner may run it: the scheduler then runs it as its owner.
        QFile::setPermissions(root + u"/programs/backend/kelvo-test"_qs, QFile::Permissions(0x7700));
        // Listening on the socket alone keeps it apart from a system scheduler on the usual port.
        // Administration is open without a password, since lpadmin has to add the printer below
        // unattended.
        write(root + u"/cupsd.conf"_qs, (u"Listen "_qs + socket() + u"\n"
                                        "LogLevel warn\nBrowsing Off\nWebInterface No\nDefaultAuthType None\n"
                                        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                        "</Policy>\n"_qs)
                                           .toUtf8());
        // One arg() call fills every %1. ServerBin is the folder of links made above, which is how
        // the scheduler finds both the system's filters and the backend written here.
        write(root + u"/cups-files.conf"_qs,
              (u"ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
               "TempDir %1/temporary\nServerBin %1/programs\nDataDir /usr/share/cups\nErrorLog %1/log/errors\n"
               "AccessLog %1/log/access\nPageLog %1/log/pages\n"_qs)
                  .arg(root)
                  .toUtf8());
        scheduler.setProgram(cupsd);
        // With -f the scheduler stays in the foreground as our child; in the background, the
        // destructor would have no process left to end.
        scheduler.setArguments({u"-f"_qs, u"-c"_qs, root + u"/cupsd.conf"_qs, u"-s"_qs, root + u"/cups-files.conf"_qs});
        scheduler.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        scheduler.start();
        // A started process does not listen yet, so the socket's file is awaited before lpadmin
        // connects. The log is copied into the message because the folder goes away with the
        // object.
        if (!scheduler.waitForStarted() || !waitUntil([&] { return QFile::exists(socket()); }, 20000)) {
            unavailable = u"the CUPS scheduler did not start: "_qs + QString::fromUtf8(read(root + u"/log/errors"_qs));
            return;
        }
        // A description that takes PDF as it comes and offers both sides of
        // the paper, so that the print dialog can choose them.
        write(root + u"/kelvo-test.ppd"_qs, "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
                                            "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
                                            "*PCFileName: \"KELVOTST.PPD\"\n*Manufacturer: \"Kelvo\"\n"
                                            "*Product: \"(Kelvo Test)\"\n*ModelName: \"Kelvo Test\"\n"
                                            "*ShortNickName: \"Kelvo Test\"\n*NickName: \"Kelvo Test\"\n"
                                            "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
                                            "*ColorDevice: True\n*DefaultColorSpace: RGB\n*FileSystem: False\n"
                                            "*Throughput: \"1\"\n*TTRasterizer: Type42\n"
                                            "*cupsFilter: \"application/pdf 0 -\"\n"
                                            "*OpenUI *PageSize/Media Size: PickOne\n*DefaultPageSize: A4\n"
                                            "*PageSize A4/A4: \"\"\n*CloseUI: *PageSize\n"
                                            "*OpenUI *PageRegion/Media Size: PickOne\n*DefaultPageRegion: A4\n"
                                            "*PageRegion A4/A4: \"\"\n*CloseUI: *PageRegion\n"
                                            "*DefaultImageableArea: A4\n*ImageableArea A4: \"0 0 595 842\"\n"
                                            "*DefaultPaperDimension: A4\n*PaperDimension A4: \"595 842\"\n"
                                            "*OpenUI *Duplex/2-Sided Printing: PickOne\n*DefaultDuplex: None\n"
                                            "*Duplex None/Off: \"\"\n*Duplex DuplexNoTumble/Long Edge: \"\"\n"
                                            "*Duplex DuplexTumble/Short Edge: \"\"\n*CloseUI: *Duplex\n");
        // The place of -E matters: after -p it enables the printer and lets it accept jobs, before
        // it would ask for encryption.
        const QStringList add{u"-h"_qs, socket(), u"-p"_qs, QString::fromLatin1(printer), u"-E"_qs, u"-v"_qs,
                              u"kelvo-test:"_qs + document(), u"-P"_qs, root + u"/kelvo-test.ppd"_qs};
        if (const std::optional<QString> failed = run(lpadmin, add)) {
            unavailable = u"no test printer: "_qs + *failed;
            return;
        }
        // Only now, with the printer in place, does the process's own setting change; the early
        // returns above leave it alone.
        qputenv("CUPS_SERVER", socket().toUtf8());
        cupsSetServer(socket().toUtf8().constData());
    }
    ~PrivatePrintServer()
    {
        // Without a reason in `unavailable` the constructor reached its end, so there is a setting
        // to undo.
        if (!unavailable) {
            qunsetenv("CUPS_SERVER");
            cupsSetServer(nullptr);
        }
        // The scheduler may never have been started, or may have ended by itself. It is first
        // asked to stop, so that it can shut down in order, and killed only after 20 seconds.
        if (scheduler.state() != QProcess::NotRunning) {
            scheduler.terminate();
            if (!scheduler.waitForFinished(20000))
                scheduler.kill();
        }
    }

    QString socket() const { return folder.path() + u"/cups.sock"_qs; }
    // What the printer was sent, and the job's arguments.
    QString document() const { return folder.path() + u"/printed/document.pdf"_qs; }
    // Three lines, such as copies=2, options=… and title=…. A later job overwrites both files, so
    // remove this one before waiting for the next.
    QString job() const { return document() + u".job"_qs; }

    // Runs a program of the print system on this scheduler; the failure's words, if it fails.
    std::optional<QString> run(const QString& program, QStringList arguments)
    {
        QProcess process;
        // The constructor calls this before it sets CUPS_SERVER for the whole process, so the
        // child is given the variable itself.
        process.setProcessEnvironment([&] {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(u"CUPS_SERVER"_qs, socket());
            return environment;
        }());
        process.start(program, arguments);
        // Also reached when the program cannot start or takes over 30 seconds. The words may then
        // be empty, so callers test whether there is a value, not whether it has text.
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QString::fromUtf8(process.readAllStandardError()) + QString::fromUtf8(process.readAllStandardOutput());
        return std::nullopt;
    }

    // Why there is no printer to test with; without a value, the printer is ready.
    std::optional<QString> unavailable;

private:
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared before the scheduler and therefore destroyed after it, so the folder outlasts the
    // process that works in it.
    QTemporaryDir folder;
    QProcess scheduler;
};

} // namespace KelvoTest
