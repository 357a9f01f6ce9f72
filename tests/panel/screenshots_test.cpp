// SPDX-License-Identifier: LGPL-2.1-or-later
// The screenshot tool as scripts/screenshots runs it: every state of the main window and the
// engineering dialog reached on simulated cards and saved as a picture with something in it, with no
// text cut — in English at 1x and at a fractional scale, and in German.
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

class ScreenshotsTest : public QObject {
  Q_OBJECT

 private slots:
  void everyStateIsSavedAsAPicture_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("scale");
    QTest::newRow("English 1x") << QStringLiteral("C.UTF-8") << QStringLiteral("1");
    QTest::newRow("English 1.5x") << QStringLiteral("C.UTF-8") << QStringLiteral("1.5");
    QTest::newRow("German 1x") << QStringLiteral("de_DE.UTF-8") << QStringLiteral("1");
  }

  void everyStateIsSavedAsAPicture() {
    QFETCH(QString, language);
    QFETCH(QString, scale);
    QTemporaryDir output;
    QVERIFY(output.isValid());
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), language);
    environment.insert(QStringLiteral("LC_ALL"), language);
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral(SCREENSHOTS_BINARY), {output.path()});
    QVERIFY(tool.waitForFinished(180000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);  // the tool fails when a state never showed or a text is cut
    const double ratio = scale.toDouble();

    const QStringList windows = {
        QStringLiteral("main-window-no-device"), QStringLiteral("main-window-waiting-for-recovery"),
        QStringLiteral("main-window-1080p60"), QStringLiteral("main-window-4k-interlaced-hdcp"),
        QStringLiteral("main-window-unplugged")};
    const QStringList dialogs = {QStringLiteral("engineering-idle"),         QStringLiteral("engineering-edid-dump"),
                                 QStringLiteral("engineering-flash-failed"), QStringLiteral("engineering-flashing"),
                                 QStringLiteral("engineering-read-failed"),  QStringLiteral("engineering-card-left")};
    const QStringList others = {QStringLiteral("assets"), QStringLiteral("context-menu"),
                                QStringLiteral("colour-attributes"), QStringLiteral("advanced-options")};
    for (const QString& name : windows + dialogs + others) {
      QImage picture(output.filePath(name + QStringLiteral(".png")));
      QVERIFY2(!picture.isNull(), qPrintable(name));
      if (windows.contains(name)) QCOMPARE(picture.size(), QSize(800, 930) * ratio);
      if (dialogs.contains(name)) QCOMPARE(picture.size(), QSize(800, 770) * ratio);
      QSet<QRgb> colours;
      for (int y = 0; y < picture.height(); y += 3) {
        for (int x = 0; x < picture.width(); x += 3) colours.insert(picture.pixel(x, y));
      }
      QVERIFY2(colours.size() > 20, qPrintable(name + QStringLiteral(": %1 colours").arg(colours.size())));
    }
  }
};

QTEST_GUILESS_MAIN(ScreenshotsTest)
#include "screenshots_test.moc"
