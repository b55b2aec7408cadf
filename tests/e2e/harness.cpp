// The shell exactly as the program runs it, plus one test plugin: each line "<id> <script>"
// read from standard input is evaluated in the page of the window "main", and the answer is
// printed as one line "<id> ok <json>" or "<id> error <message>". Lets the end-to-end tests look
// into the real web view.
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

#include <glib.h>

#include "platform/app/app.hpp"
#include "src/lib/run.hpp"

namespace {

class HarnessPlugin final : public platform::Plugin {
public:
    std::string name() const override { return "test-harness"; }

    void initialize(platform::App& app) override {
        app_ = std::make_unique<platform::App>(app);
        channel_ = g_io_channel_unix_new(STDIN_FILENO);
        g_io_add_watch(channel_, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), &HarnessPlugin::on_input, this);
    }

private:
    static gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
        auto* self = static_cast<HarnessPlugin*>(data);
        if (condition & G_IO_IN) {
            gchar* line = nullptr;
            gsize length = 0;
            if (g_io_channel_read_line(channel, &line, &length, nullptr, nullptr) == G_IO_STATUS_NORMAL && line) {
                std::string text(line, length);
                g_free(line);
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
                self->evaluate(std::move(text));
                return G_SOURCE_CONTINUE;
            }
        }
        return (condition & (G_IO_HUP | G_IO_ERR)) ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }

    void evaluate(std::string line) {
        const auto space = line.find(' ');
        const std::string id = line.substr(0, space);
        const std::string script = space == std::string::npos ? "" : line.substr(space + 1);
        const auto window = app_->get_window("main");
        if (!window) {
            print(id + " error no window");
            return;
        }
        window->evaluate(script, [id](platform::Result<platform::Json> result) {
            print(result.ok() ? id + " ok " + result->dump() : id + " error " + result.error());
        });
    }

    static void print(const std::string& text) {
        std::cout << text << std::endl;
    }

    std::unique_ptr<platform::App> app_;
    GIOChannel* channel_ = nullptr;
};

}  // namespace

int main() {
    tesmor::run_application(tesmor::desktop_builder().plugin(std::make_unique<HarnessPlugin>()));
}
