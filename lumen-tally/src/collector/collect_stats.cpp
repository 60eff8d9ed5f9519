#include "lumen_tally/collector/collect_stats.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "collector/stats_document.hpp"
#include "processor/bootstrap.hpp"
#include "lumen_tally/processor/listed_players.hpp"
#include "lumen_tally/processor/frame_input_source.hpp"
#include "lumen_tally/processor/frame_processor.hpp"
#include "lumen_tally/processor/replay_meta.hpp"
#include "lumen_tally/stats/analysis_graph.hpp"
#include "lumen_tally/stats/frame_events.hpp"
#include "lumen_tally/stats/frame_input.hpp"
#include "lumen_tally/stats/frames/stats_frame.hpp"
#include "stats/nodes/module_stats.hpp"
#include "lumen_tally/stats/output/module_registry.hpp"
#include "collector/root_nodes.hpp"
#include "lumen_tally/stats/state_ids/frame_info.hpp"
#include "trovine/replay.hpp"

namespace lumen_tally {

namespace {


std::string compute_error(const LumenTallyError& error) { return "couldn't compute stats: " + to_string(error); }

class CollectionRun {
 public:
  // With `releasable` (the replay itself, handed over by its owner) the run
  // drops the decoded frames as soon as the walk no longer needs them.
  CollectionRun(const trovine::ParsedReplay& replay, const CollectOptions& options,
                trovine::ParsedReplay* releasable = nullptr)
      : replay_(replay), options_(options), releasable_(releasable) {}

  trovine::Result<RawMetrics, std::string> run() {
    const std::vector<std::string_view>& modules =
        options_.modules.empty() ? default_stats_modules() : options_.modules;

    graph_.declare_input_state<FrameInput>();
    graph_.set_node_profiling(options_.profile_nodes, options_.allocation_count);
    // The default list leaves expected goals out, so a default run never
    // evaluates the model; a request that names the module switches it on.
    RootNodeOptions roots;
    roots.include_expected_goals =
        std::find(modules.begin(), modules.end(), std::string_view("expected_goals")) != modules.end();
    add_root_nodes(graph_, roots);

    if (Status walked = walk_and_tell_meta(); !walked) return trovine::unexpected(compute_error(walked.error()));
    // The processor is gone, and nothing from here on reads a frame: the
    // decoded stream (most of the run's memory) goes before the module
    // outputs and the document are built on top of what the nodes hold.
    if (releasable_) releasable_->network_frames.reset();
    if (Status finished = graph_.finish_nodes(); !finished) {
      return trovine::unexpected(compute_error(finished.error()));
    }

    if (evaluated_any_ && graph_.find_state(state_type_id_v<FrameInfo>)) {
      // A module that cannot write its final stats frame fails the run. The
      // frame itself is not kept, so it is checked, not built.
      if (Status last = check_stats_frame(modules, graph_); !last) {
        return trovine::unexpected(compute_error(last.error()));
      }
    }

    // The records of every module, made once from the finished states; the
    // document is written from the typed records they give.
    RawMetrics metrics;
    CollectedRecords& collected = metrics.records.emplace();
    collect_module_records(modules, module_records(graph_), collected);
    for (const PlayerInfo& info : meta_->team_zero) collected.team_zero_players.push_back({info.remote_id, info.name});
    for (const PlayerInfo& info : meta_->team_one) collected.team_one_players.push_back({info.remote_id, info.name});

    if (options_.on_finished) options_.on_finished(graph_);

    auto document = build_stats_document(*meta_, collected);
    if (!document) return trovine::unexpected("couldn't serialize collected stats: " + document.error());
    metrics.duration_seconds = match_duration_seconds(replay_.properties, collected);
    metrics.stats = std::move(*document);
    return metrics;
  }

 private:
  Status walk_frames(FrameProcessor& processor) {
    const auto& frames = replay_.network_frames->frames;
    const ProcessorInputSource source(processor);
    FrameEventsCursor cursor;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const trovine::ReplayFrame& frame = frames[i];
      if (Status step = process_frame(processor, frame, i); !step) return step;
      builder_.note_frame(processor, frame);
      if (std::isnan(frame.time)) continue;  // the processor took it; the graph does not see it

      // One frame input for the whole walk: each frame refills it, so its
      // lists and map keep their storage.
      const float dt = frame_time_step(frame.time, previous_time_);
      collect_frame_events_into(input_.events, source, cursor);
      builder_.build_into(input_, source, i, frame.time, dt);

      // The metadata follows the processor's team lists. They stay put under
      // one roster generation; a new one may also mean that only the placed
      // players or the control entries changed, so the lists are compared.
      if (input_.roster_generation() != walked_roster_) {
        walked_roster_ = input_.roster_generation();
        if (players_.take(source.players())) {
          Result<ReplayMeta> meta = build_replay_meta(processor);
          if (!meta) return fail(std::move(meta).error());
          if (Status built = graph_.build_analysis_graph(); !built) return built;
          if (Status told = graph_.apply_replay_meta(*meta); !told) return told;
          meta_ = std::move(*meta);
        }
      }
      const InputState inputs[] = {InputState::of(input_)};
      if (Status evaluated = graph_.evaluate_frame(inputs); !evaluated) return evaluated;
      previous_time_ = frame.time;
      if (options_.after_frame) options_.after_frame(i, graph_);
    }
    return {};
  }

  // The frame walk, and the metadata as the whole stream tells it: a
  // player's actor may appear (with its name) only after the frame that
  // listed the player. When no frame was evaluated (an empty frame list, or
  // no frame with a time) the nodes hear of the metadata only now, so that
  // their finish (the timeline frame rebuilds its snapshot from it) works as
  // for any replay and the run still gives its document. The processor lives
  // only for these.
  Status walk_and_tell_meta() {
    Result<FrameProcessor> processor = bootstrap_processor(replay_);
    if (!processor) return fail(std::move(processor).error());
    if (!replay_.network_frames) return fail(error_kind::NoNetworkFrames{});
    if (Status frames = walk_frames(*processor); !frames) return frames;
    if (Status built = graph_.build_analysis_graph(); !built) return built;
    evaluated_any_ = meta_.has_value();
    Result<ReplayMeta> meta = build_replay_meta(*processor);
    if (!meta) return fail(std::move(meta).error());
    if (!evaluated_any_ || !(*meta == *meta_)) {
      if (Status told = graph_.apply_replay_meta(*meta); !told) return told;
      meta_ = std::move(*meta);
    }
    return {};
  }

  const trovine::ParsedReplay& replay_;
  const CollectOptions& options_;
  trovine::ParsedReplay* releasable_;
  bool evaluated_any_ = false;  // some frame reached the graph
  AnalysisGraph graph_;
  std::optional<ReplayMeta> meta_;
  // The team lists the metadata was last built for.
  ListedPlayers players_;
  // The roster generation of input_ when the team lists were last compared.
  std::uint64_t walked_roster_ = 0;
  std::optional<float> previous_time_;
  FrameInput input_;
  // Builds input_ at every frame, keeping what stands while the links do.
  FrameInputBuilder builder_;
};

}  // namespace

trovine::Result<RawMetrics, std::string> collect_stats(const trovine::ParsedReplay& replay,
                                                       const CollectOptions& options) {
  CollectionRun run(replay, options);
  return run.run();
}

trovine::Result<RawMetrics, std::string> collect_stats(trovine::ParsedReplay&& replay, const CollectOptions& options) {
  CollectionRun run(replay, options, &replay);
  return run.run();
}

}  // namespace lumen_tally
