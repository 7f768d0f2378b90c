#include "Drivers/SharedSynthesizer.h"

#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Console.h"
#include "platform/OffThread.h"

namespace {

// One message waiting for the synthesizer: two or three bytes, or a whole system exclusive one.
struct Message {
    bool systemExclusive = false;
    std::vector<std::uint8_t> bytes;
};

void playMessage(MIDISampler& sampler, const Message& message) {
    const auto& bytes = message.bytes;
    if (message.systemExclusive) {
        sampler.sendMIDISysExEvent(bytes);
    } else if (bytes.size() == 2) {
        sampler.sendMIDIEvent(bytes[0], bytes[1]);
    } else {
        sampler.sendMIDIEvent(bytes[0], bytes[1], bytes[2]);
    }
}

} // namespace

struct SharedSynthesizer::Engine : std::enable_shared_from_this<Engine> {
    enum class State { unbuilt, building, built, failed };

    Make make;
    Run run;
    mutable std::mutex mutex;
    State state = State::unbuilt;
    std::unique_ptr<MIDISampler> synthesizer;
    std::string failure;
    std::deque<Message> waiting;
    bool droppedThisBuild = false;

    // Starts the build on the worker when none has begun. Lock held.
    void buildElsewhere() {
        if (state == State::building || state == State::built) {
            return;
        }
        state = State::building;
        droppedThisBuild = false;
        run([engine = shared_from_this()] { engine->build(); });
    }

    // On the worker: the synthesizer is made without the lock, so that messages keep being queued
    // meanwhile, and then plays what waited.
    void build() {
        std::unique_ptr<MIDISampler> made;
        std::string why;
        try {
            made = make();
            if (!made) {
                why = "The built-in synthesizer could not be made.";
            }
        } catch (const std::exception& error) {
            why = error.what();
        }
        std::lock_guard lock(mutex);
        if (!made) {
            state = State::failed;
            failure = why;
            waiting.clear();
            return;
        }
        synthesizer = std::move(made);
        state = State::built;
        for (const Message& message : waiting) {
            playMessage(*synthesizer, message);
        }
        waiting.clear();
    }

    // Plays the message now, or queues it while the synthesizer is being built.
    void play(Message message) {
        std::lock_guard lock(mutex);
        if (state == State::built) {
            playMessage(*synthesizer, message);
            return;
        }
        buildElsewhere();
        if (waiting.size() >= queueLimit) {
            if (!droppedThisBuild) {
                droppedThisBuild = true;
                common::StandardOutputConsole().writeLine(queueFullMessage);
            }
            return;
        }
        waiting.push_back(std::move(message));
    }
};

class SharedSynthesizer::Sampler final : public MIDISampler {
  public:
    explicit Sampler(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}

    bool isRunning() const override {
        std::lock_guard lock(engine_->mutex);
        switch (engine_->state) {
        case Engine::State::built:
            return engine_->synthesizer->isRunning();
        case Engine::State::failed:
            return false;
        default:
            return true;
        }
    }
    void start() override {
        std::lock_guard lock(engine_->mutex);
        if (engine_->state == Engine::State::failed) {
            // Said once per failed build; the next message builds again.
            engine_->state = Engine::State::unbuilt;
            throw std::runtime_error(engine_->failure);
        }
        if (engine_->state == Engine::State::built) {
            if (!engine_->synthesizer->isRunning()) {
                engine_->synthesizer->start();
            }
            return;
        }
        engine_->buildElsewhere();
    }
    void sendMIDIEvent(std::uint8_t status, std::uint8_t data1) override {
        engine_->play({false, {status, data1}});
    }
    void sendMIDIEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override {
        engine_->play({false, {status, data1, data2}});
    }
    void sendMIDISysExEvent(std::span<const std::uint8_t> message) override {
        engine_->play({true, {message.begin(), message.end()}});
    }
    // Controllers come only to silence the output: a synthesizer not yet built has nothing to
    // silence and is not built for it, and what waited to play is silenced by not playing it.
    void sendController(std::uint8_t controller, std::uint8_t value, std::uint8_t channel) override {
        std::lock_guard lock(engine_->mutex);
        if (engine_->state == Engine::State::built) {
            engine_->synthesizer->sendController(controller, value, channel);
        } else {
            engine_->waiting.clear();
        }
    }

  private:
    std::shared_ptr<Engine> engine_;
};

SharedSynthesizer::SharedSynthesizer(Make make, Run run) : engine_(std::make_shared<Engine>()) {
    engine_->make = std::move(make);
    engine_->run = run ? std::move(run) : Run([](std::function<void()> job) {
        (void)platform::offThread(platform::WorkPool::files(), std::move(job));
    });
}

std::unique_ptr<MIDISampler> SharedSynthesizer::sampler() const {
    return std::make_unique<Sampler>(engine_);
}

bool SharedSynthesizer::isBuilt() const {
    std::lock_guard lock(engine_->mutex);
    return engine_->state == Engine::State::built;
}
