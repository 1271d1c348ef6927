// Dispatch of one tool message: login, media requests and transfer requests.
#include <cstdlib>
#include <cstring>
#include <string>

#include "facture_requests.h"
#include "ptz_handle.h"
#include "sdk_cmd.h"
#include "system_cmd.h"
#include "tlib_internal.h"
#include "tlib_ops.h"
#include "tlib_server.h"
#include "utils_log.h"

namespace {

constexpr int kSubCommandChars = 31;
constexpr int kClientBytes = 32;

// The value of an item as found by PROTO_GetValueByName.
struct Item {
  const char *value = nullptr;
  int len = 0;
  bool found = false;

  // The value stays inside the message buffer, so an Item is of use only until a reply head is
  // written there. The message data must not be null.
  Item(const ProtoMsg *msg, const char *name) { found = PROTO_GetValueByName(msg->data, name, &value, &len) == 1; }
  bool empty() const { return !found || len == 0; }
  // The value starts with word (compared over the word's length).
  bool is(const char *word) const {
    // This is a prefix test: "Started" matches "Start", but "Sta" is too short to match.
    size_t n = std::strlen(word);
    return found && size_t(len) >= n && std::memcmp(value, word, n) == 0;
  }
  // The value's leading decimal number, read from at most chars characters.
  int number(int chars) const {
    // The copy supplies the terminator that atoi needs, so chars may be at most 31. "4016" gives
    // 4016, "12ab" gives 12, and text without leading digits gives 0.
    char text[32] = {0};
    std::memcpy(text, value, size_t(len < chars ? len : chars));
    return std::atoi(text);
  }
};

// 0 means that the code is no camera movement. Codes such as 5 or 9 therefore go on to the handler
// table, while a code listed here never gets there.
int ptz_type_of(int sub_command) {
  switch (sub_command) {
    case 1: return PTZ_CMD_LEFT;
    case 2: return PTZ_CMD_RIGHT;
    case 3: return PTZ_CMD_UP;
    case 4: return PTZ_CMD_DOWN;
    case 7: return PTZ_CMD_HORIZONTAL_SCAN;
    case 8: return PTZ_CMD_VERTICAL_SCAN;
    case 10: return PTZ_CMD_STOP;
    case 13: return PTZ_CMD_RESET;
    default: return 0;
  }
}

// Operations slots 1 to 12: the connection's notice of a protocol message.
int notify_slot(TlibConn *conn, int command) {
  const TlibOps *ops = conn->session.ops;
  if (ops == nullptr) return 0;
  TlibConnOp op = nullptr;
  switch (command) {
    case PROTOCOL_REGIST: op = ops->OnRegist; break;
    case PROTOCOL_REPLYREGIST: op = ops->OnReplyRegist; break;
    case PROTOCOL_UPDATETIME: op = ops->OnUpdateTime; break;
    case PROTOCOL_REPLYTIME: op = ops->OnReplyTime; break;
    case PROTOCOL_HEARTBEAT: op = ops->OnHeartBeat; break;
    case PROTOCOL_ASKSDP: op = ops->OnAskSDP; break;
    case PROTOCOL_REPLYASKSDP: op = ops->OnReplyAskSDP; break;
    case PROTOCOL_REPLYASKDATA: op = ops->OnReplyAskData; break;
    case PROTOCOL_REPLYTRANSFER: op = ops->OnReplyTranSfer; break;
    case PROTOCOL_REPLYLOGIN: op = ops->OnReplyLogin; break;
    default: break;
  }
  return op != nullptr ? op(conn) : 0;
}

}  // namespace

int facture_Tlib_DataHandle(TlibConn *conn, char *message, int) {
  // len starts at 0 and size is the buffer's full capacity, because replies are built in place.
  // The body length argument is unused; later steps read it from the head again.
  ProtoMsg msg{message, 0, FACTURE_TLIB_RECV_BUF};
  return facture_Command_handle(conn, &msg);
}

int facture_Command_handle(TlibConn *conn, ProtoMsg *msg) {
  int command = PROTO_GetCommand(msg->data);
  // Login is handled ahead of the logged_in test, or no connection could ever pass it. Its log
  // line shows only the command number, as the message carries the password.
  if (command == PROTOCOL_LOGIN) {
    LOG_I("I AM HERE, GOING TO process_conn_cmd, cmd=%d !!!\n", command);
    return facture_Login(conn, msg);
  }
  int body_len = PROTO_GetPackDataLen(msg->data);
  LOG_I("I AM HERE, GOING TO process_conn_cmd, cmd=%d, msg=%s !!!\n", command,
        tlib_redacted(msg->data, PROTO_HEAD_LEN + body_len).c_str());
  if (conn->logged_in == 0) return 0;
  switch (command) {
    case PROTOCOL_ASKDATA: return facture_AskData(conn, msg);
    case PROTOCOL_TRANSFER: return facture_TranSfer(conn, msg);
    case PROTOCOL_REGIST:
    case PROTOCOL_REPLYREGIST:
    case PROTOCOL_UPDATETIME:
    case PROTOCOL_REPLYTIME:
    case PROTOCOL_HEARTBEAT:
    case PROTOCOL_ASKSDP:
    case PROTOCOL_REPLYASKSDP:
    case PROTOCOL_REPLYASKDATA:
    case PROTOCOL_REPLYTRANSFER:
    case PROTOCOL_REPLYLOGIN: return notify_slot(conn, command);
    default:
      LOG_E("unknow cmd\n");
      return 0;
  }
}

int facture_Login(TlibConn *conn, ProtoMsg *msg) {
  LOG_D("int login\n");
  Item password(msg, "Password");
  const TlibOps *ops = conn->session.ops;
  int accepted = 0;
  if (ops != nullptr && ops->facture_LoginCheck != nullptr) {
    // The check must come before PROTO_MakeDataHead, which clears the buffer the password points
    // into. Without an operations table or a check slot, accepted stays 0 and the login is
    // refused.
    accepted = ops->facture_LoginCheck(nullptr, nullptr, password.found ? password.value : nullptr, password.len);
  }
  int ret = PROTO_MakeDataHead(msg, PROTOCOL_REPLYLOGIN);
  if (ret != PROTO_HEAD_LEN) {
    LOG_E("error ret = %d \n", ret);
    return 0;
  }
  // The last argument is the length of the text: "1" has one character, the refusal "10" has two.
  // A refused tool gets this reply too and may try again until the login deadline closes its
  // connection.
  PROTO_AddOneItem(msg, "Ret", accepted != 0 ? "1" : "10", accepted != 0 ? 1 : 2);
  if (accepted != 0) {
    conn->logged_in = 1;
    tlib_current_set(conn);
  }
  if (facture_Tlib_SessionSend(&conn->session, msg->data, msg->len) != 1) {
    LOG_E("facture_Socket_Sendn error \n");
    return 0;
  }
  return 1;
}

int facture_AskData(TlibConn *conn, ProtoMsg *msg) {
  LOG_D("PROTOCOL_ASKDATA:%s\n", tlib_redacted(msg->data, PROTO_HEAD_LEN + PROTO_GetPackDataLen(msg->data)).c_str());
  Item command(msg, "Command");
  if (command.empty()) {
    LOG_E("msg is not right \n");
    return 0;
  }
  Item type(msg, "Type");
  if (type.empty()) {
    LOG_E("msg is not right \n");
    return 0;
  }
  // Whatever doesn't begin with "Start" is handled as a stop further down.
  if (command.is("Start")) {
    if (type.is("Audio")) {
      // Takes effect at the next start.
      conn->audio_on = 1;
      return 1;
    }
    // Flags are only switched on here, so starting "Video" after an earlier "Audio" start runs
    // with both set.
    if (type.is("Video")) {
      conn->video_on = 1;
    } else if (type.is("All")) {
      conn->video_on = 1;
      conn->audio_on = 1;
    }
    Item stream(msg, "StreamID");
    if (!stream.found) LOG_E("msg is not right \n");
    // Only the number 1 selects stream 1. Any other number, or a missing item, gives stream 0, and
    // the start still goes ahead.
    conn->stream_id = stream.found && stream.number(15) == 1 ? 1 : 0;
    return facture_StartConnected(conn);
  }
  if (type.is("Audio")) {
    conn->audio_on = 0;
  } else if (type.is("Video")) {
    conn->video_on = 0;
  } else if (type.is("All")) {
    conn->video_on = 0;
    conn->audio_on = 0;
  }
  // Called after every stop, even when just one of the two flags was cleared, so the flags must be
  // up to date by now.
  return facture_StopConnected(conn);
}

int facture_TranSfer(TlibConn *conn, ProtoMsg *msg) {
  Item param(msg, "Command_Param");
  if (!param.found) {
    LOG_E("PROTO_GetValueByName not found !\n");
    return -1;
  }
  int sub_command = param.number(kSubCommandChars);
  char client[kClientBytes] = {0};
  int client_len = 0;
  Item client_item(msg, "Client");
  if (client_item.found) {
    // At most 32 bytes are kept: a 40-byte value is cut to 32 and then has no terminator, so
    // client_len must always travel with it.
    client_len = client_item.len < kClientBytes ? client_item.len : kClientBytes;
    std::memcpy(client, client_item.value, size_t(client_len));
  }
  LOG_I("in cmd PROTOCOL_TRANSFER, nCmd = %d\n", sub_command);
  LOG_D("p_st_send_recv_buf->msg =%s cmd=%d\n",
        tlib_redacted(msg->data, PROTO_HEAD_LEN + PROTO_GetPackDataLen(msg->data)).c_str(), PROTOCOL_TRANSFER);

  // Movements are passed straight to the SDK and get no reply.
  if (int type = ptz_type_of(sub_command); type != 0) {
    SystemPtzCmd ptz{};
    ptz.type = type;
    SDK_Cmd_Impl(SDK_CMD_SYSTEM_PTZ_TURN_CMD, &ptz);
    return 1;
  }
  FactureRequestHandler handler = facture_request_find(sub_command);
  if (handler == nullptr) {
    LOG_E("unkown nCmd err");
    return 1;
  }
  // The reply shares the request's buffer, with its length back at 0. Everything needed from the
  // request by this function, including the log above, has to be read before the handler runs.
  ProtoMsg reply{msg->data, 0, msg->size};
  // A handler's 0 means that there is nothing to send, which isn't an error here. The length is
  // checked as well, so a reply shorter than a head or longer than the buffer is never sent.
  if (handler(&conn->session, &reply, client, client_len) == 0 || reply.len < PROTO_HEAD_LEN ||
      reply.len > reply.size) {
    return 1;
  }
  if (facture_Tlib_SessionSend(&conn->session, reply.data, reply.len) != 1) {
    LOG_E("facture_Socket_Sendn error \n");
    return 0;
  }
  return 1;
}
