// xinghe-demo-new-version: what the demo site hands out as the program's newer version. It
// only says that the update went through and where it runs from; close it to end the demo.
// Built without the GUI, it says so on its output and waits a few seconds.

#include <filesystem>

#ifdef XINGHE_DEMO_WITH_GUI
#include <QApplication>
#include <QMessageBox>
#else
#include <chrono>
#include <cstdio>
#include <thread>
#endif

int main(int argc, char** argv) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
#ifdef XINGHE_DEMO_WITH_GUI
    QApplication application(argc, argv);
    QMessageBox box(QMessageBox::Information, QStringLiteral("星河影舱 " XINGHE_DEMO_NEWER_VERSION),
                    QStringLiteral("更新完成：新版本 " XINGHE_DEMO_NEWER_VERSION " 已安装并启动。\n\n") +
                        QString::fromStdString(self.string()));
    box.exec();
#else
    (void)argc;
    (void)argv;
    std::printf("更新完成：新版本 %s 已安装并启动。\n%s\n", XINGHE_DEMO_NEWER_VERSION, self.c_str());
    std::this_thread::sleep_for(std::chrono::seconds(5));
#endif
    return 0;
}
