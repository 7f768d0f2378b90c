#include "Drivers/SharedSynthesizer.h"

#include <exception>
#include <mutex>
#include <stdexcept>

struct SharedSynthesizer::Engine {
    Make make;
    std::mutex mutex;
    std::unique_ptr<MIDISampler> synthesizer;
    bool failed = false;

    // The synthesizer, built now when it is not yet; throws what the build throws. Lock held.
    MIDISampler& built() {
        if (!synthesizer) {
            try {
                synthesizer = make();
            } catch (...) {
                failed = true;
                throw;
            }
            if (!synthesizer) {
                failed = true;
                throw std::runtime_error("The built-in synthesizer could not be made.");
            }
            failed = false;
        }
        return *synthesizer;
    }

    // Plays through the synthesizer, built first when needed; a failed build drops the message.
    template <typename Play> void play(Play&& playing) {
        std::lock_guard lock(mutex);
        MIDISampler* target = nullptr;
        try {
            target = &built();
        } catch (const std::exception&) {
            return;
        }
        playing(*target);
    }
};

class SharedSynthesizer::Sampler final : public MIDISampler {
  public:
    explicit Sampler(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}

    bool isRunning() const override {
        std::lock_guard lock(engine_->mutex);
        if (!engine_->synthesizer) {
            return !engine_->failed;
        }
        return engine_->synthesizer->isRunning();
    }
    void start() override {
        std::lock_guard lock(engine_->mutex);
        MIDISampler& synthesizer = engine_->built();
        if (!synthesizer.isRunning()) {
            synthesizer.start();
        }
    }
    void sendMIDIEvent(std::uint8_t status, std::uint8_t data1) override {
        engine_->play([&](MIDISampler& s) { s.sendMIDIEvent(status, data1); });
    }
    void sendMIDIEvent(std::uint8_t status, std::uint8_t data1, std::uint8_t data2) override {
        engine_->play([&](MIDISampler& s) { s.sendMIDIEvent(status, data1, data2); });
    }
    void sendMIDISysExEvent(std::span<const std::uint8_t> message) override {
        engine_->play([&](MIDISampler& s) { s.sendMIDISysExEvent(message); });
    }
    // Controllers come only to silence the output: a synthesizer not yet built has nothing to
    // silence and is not built for it.
    void sendController(std::uint8_t controller, std::uint8_t value, std::uint8_t channel) override {
        std::lock_guard lock(engine_->mutex);
        if (engine_->synthesizer) {
            engine_->synthesizer->sendController(controller, value, channel);
        }
    }

  private:
    std::shared_ptr<Engine> engine_;
};

SharedSynthesizer::SharedSynthesizer(Make make) : engine_(std::make_shared<Engine>()) {
    engine_->make = std::move(make);
}

std::unique_ptr<MIDISampler> SharedSynthesizer::sampler() const {
    return std::make_unique<Sampler>(engine_);
}

bool SharedSynthesizer::isBuilt() const {
    std::lock_guard lock(engine_->mutex);
    return engine_->synthesizer != nullptr;
}
