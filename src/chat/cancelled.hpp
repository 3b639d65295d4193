#pragma once
// Whether the coroutine's cancellation has been asked for: a task checks it after each wait, so that
// once cancelled it reports nothing more.
#include <boost/asio/cancellation_state.hpp>

namespace vellora::chat {

inline bool cancelled(boost::asio::cancellation_state state) {
  return state.cancelled() != boost::asio::cancellation_type::none;
}

}  // namespace vellora::chat
