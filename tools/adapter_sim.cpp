// Stub, replaced by the simulated adapter.
#include "tools/adapter_sim.h"
namespace sim {
struct adapter_sim::impl {};
adapter_sim::adapter_sim(sim_config) {}
adapter_sim::~adapter_sim() = default;
bool adapter_sim::start() { return false; }
void adapter_sim::stop() {}
std::string adapter_sim::slave_path() const { return {}; }
std::vector<std::string> adapter_sim::trace() const { return {}; }
void adapter_sim::clear_trace() {}
std::vector<std::uint8_t> adapter_sim::flash() const { return {}; }
void adapter_sim::set_flash(const std::vector<std::uint8_t>&) {}
std::vector<std::uint8_t> adapter_sim::module_memory() const { return {}; }
std::uint64_t adapter_sim::bytes_received() const { return 0; }
std::uint64_t adapter_sim::bytes_sent() const { return 0; }
void adapter_sim::set_config(const sim_config&) {}
sim_config adapter_sim::config() const { return {}; }
}  // namespace sim
