// The real Standard MIDI Files of the fixtures, streamed to a host on the MIDI channel and played
// through the built-in synthesizer on FluidSynth, rendered offline on the playback's time line.
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "Drivers/FluidSynthSampler.h"
#include "HostTestSupport.h"
#include "ManualPlaybackClock.h"
#include "Model/MIDI/InternalSynthTessarineMIDIBackend.h"
#include "Model/MIDI/StandardMIDIFileStreamPlayback.h"
#include "StandardMIDIFileBuilder.h"

namespace {

// Plays on the built-in synthesizer and renders its audio up to each message's time before the
// message takes effect, so the audio follows the file's timing. Keeps the level of what it rendered.
class RenderingBackend : public TessarineMIDIBackend {
  public:
    // Keeps a plain pointer to the sampler before ownership moves into the synthesizer backend,
    // because rendering needs the sampler directly. The pointer is valid as long as synth_ lives.
    RenderingBackend(std::shared_ptr<MIDIPlaybackClock> clock, FluidSynthOptions options)
        : clock_(std::move(clock)) {
        auto sampler = std::make_unique<FluidSynthSampler>(options);
        sampler_ = sampler.get();
        synth_ = std::make_unique<InternalSynthTessarineMIDIBackend>(std::move(sampler));
    }

    std::string backendName() const override { return synth_->backendName(); }
    bool isAvailable() const override { return true; }
    std::optional<std::string> selectedOutputName() const override { return synth_->selectedOutputName(); }
    std::vector<TessarineMIDIDevice> outputDevices() const override { return synth_->outputDevices(); }
    TessarineMIDIResult selectOutput(std::int64_t index) override { return synth_->selectOutput(index); }
    // Renders with the state left by earlier messages up to the present time, and only then
    // applies the new one; the other order would make a note sound before its time. The count
    // rises after the message has been applied, whatever its result, so a waiter that sees the
    // count knows the synthesizer has had the message.
    TessarineMIDIResult send(ByteView bytes) override {
        std::lock_guard lock(mutex_);
        renderTo(clock_->now());
        auto result = synth_->send(bytes);
        ++sends_;
        changed_.notify_all();
        return result;
    }
    TessarineMIDIResult reset() override { return synth_->reset(); }
    std::vector<std::string> statusLines() const override { return synth_->statusLines(); }

    // Returns false if the count is not reached within 120 seconds. Sends made before the call
    // count too, since the predicate looks at the running total.
    bool waitForSends(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(120), [&] { return sends_ >= count; });
    }
    // Renders a tail after the last message and returns the level of everything rendered.
    double finishAndMeasure(std::chrono::milliseconds tail) {
        // The level is the root mean square over all samples since construction. With nothing
        // rendered it is 0, which avoids a division by zero.
        std::lock_guard lock(mutex_);
        renderTo(clock_->now() + tail);
        return renderedSamples_ ? std::sqrt(sumOfSquares_ / double(renderedSamples_)) : 0.0;
    }
    double seconds() const { return double(renderedFrames_) / sampler_->sampleRate(); }

  private:
    // Brings the audio up to an absolute position counted from the clock's origin, so rounding
    // does not add up from message to message. For example, at 48000 frames per second a time of
    // 0.5 s gives a target of 24000; with 10000 frames already rendered, 14000 follow. Messages at
    // the same time render nothing more.
    void renderTo(MIDIPlaybackClock::TimePoint time) {
        const double elapsed = std::chrono::duration<double>(time - ManualPlaybackClock::origin).count();
        const auto target = static_cast<std::size_t>(elapsed * sampler_->sampleRate());
        // Limits one render call to 32768 frames, so a long rest needs no huge buffer: 80000
        // frames are rendered as 32768, 32768 and 14464.
        constexpr std::size_t slice = 1 << 15;
        while (renderedFrames_ < target) {
            const std::size_t frames = std::min(slice, target - renderedFrames_);
            for (float sample : sampler_->render(frames)) {
                sumOfSquares_ += double(sample) * sample;
            }
            // Each frame holds two samples, one per channel, so the level divides by samples while
            // the time line counts frames.
            renderedSamples_ += frames * 2;
            renderedFrames_ += frames;
        }
    }

    std::shared_ptr<MIDIPlaybackClock> clock_;
    // Not owned: the sampler belongs to synth_.
    FluidSynthSampler* sampler_ = nullptr;
    std::unique_ptr<InternalSynthTessarineMIDIBackend> synth_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t sends_ = 0;
    std::size_t renderedFrames_ = 0;
    std::size_t renderedSamples_ = 0;
    double sumOfSquares_ = 0;
};

} // namespace

TEST(StandardMIDIFileRender, FixtureFilesSoundOnTheBuiltInSynthesizer) {
    FluidSynthOptions options;
    options.driver = "offline";
    if (!std::filesystem::exists(options.soundFontPath)) {
        GTEST_SKIP() << "the General MIDI SoundFont is not installed";
    }
    for (const char* name : {"jazzsoft_c_major_scale_fmt0.mid", "jazzsoft_multichannel_chords_fmt0.mid",
                             "jazzsoft_running_status_metaevent_fmt0.mid",
                             "openmsx_train_filled_with_cash_fmt1.mid", "openmsx_ultimate_run_fmt1.mid"}) {
        SCOPED_TRACE(name);
        const Bytes file = smf::readFile(std::string(TESSARINE_FIXTURES) + "/midi/" + name);
        // Parsing the file separately tells how many sends to wait for before the level is
        // measured.
        const auto events = StandardMIDIFileStreamPlayback::parse(file).events.size();
        ASSERT_GT(events, 0u);

        HostFixture f;
        auto clock = std::make_shared<ManualPlaybackClock>();
        auto backend = std::make_shared<RenderingBackend>(clock, options);
        // The rebuilt host and the rendering backend share one clock, which ties the rendered
        // audio to the playback's timing. The backend is set afterwards, on the host that results
        // from the rebuild.
        f.rebuildHost([&](TessarineHostEnvironment& environment) { environment.midiPlaybackClock = clock; });
        f.host->setMIDIBackend(backend);
        // Feeds the file in pieces of at most 100 bytes, so events and chunk headers may be split
        // between calls; 250 bytes arrive as 100, 100 and 50.
        for (std::size_t at = 0; at < file.size(); at += 100) {
            f.host->handleMIDIData(ByteView(file).subspan(at, std::min<std::size_t>(100, file.size() - at)));
        }
        f.host->finishMIDIStream();
        clock->runFreely();
        ASSERT_TRUE(backend->waitForSends(events));
        // The extra second lets the last notes ring into the measurement. It is taken before the
        // host is destroyed, while the backend lives on through this test's own pointer.
        const double level = backend->finishAndMeasure(std::chrono::milliseconds(1000));
        f.host.reset();
        // Silence would give a level of 0, so this small threshold asks only that something was
        // heard, not that it was the right music.
        EXPECT_GT(level, 1e-3) << "rendered " << backend->seconds() << " s";
    }
}
