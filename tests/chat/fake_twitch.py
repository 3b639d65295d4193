#!/usr/bin/env python3
"""A fake Twitch chat endpoint for the client tests: a TLS WebSocket server (Python's websockets,
independent of the client's WebSocket code) that plays one scenario per connection.

Usage: fake_twitch.py CERT_DIR LOG_FILE SCENARIO[,SCENARIO...]
Prints the port on the first line. Each connection takes the next scenario (the last one repeats).
Everything the client sends is appended to LOG_FILE as JSON lines: {"conn": n, "frame": text}.
"""
import asyncio
import json
import logging
import socket
import ssl
import struct
import sys

import websockets

cert_dir, log_file, scenarios = sys.argv[1], sys.argv[2], sys.argv[3].split(",")
connections = 0

BURST = (
    ":tmi.twitch.tv 001 justinfan :Welcome, GLHF!\r\n"
    ":tmi.twitch.tv CAP * ACK :twitch.tv/tags twitch.tv/commands\r\n"
    ":justinfan.tmi.twitch.tv 353 justinfan = #chan :justinfan\r\n"
    ":justinfan.tmi.twitch.tv 366 justinfan #chan :End of /NAMES list\r\n"
)
CHAT = [
    "@badges=subscriber/6;display-name=Alice;mod=0;subscriber=1 :alice!alice@alice.tmi.twitch.tv PRIVMSG #chan :hello there",
    "@bits=100;display-name=Bob :bob!bob@x PRIVMSG #chan :Cheer100 nice",
    "@msg-id=sub;display-name=Cat;msg-param-cumulative-months=1 :tmi.twitch.tv USERNOTICE #chan",
    "@msg-id=resub;display-name=Dan;msg-param-cumulative-months=14 :tmi.twitch.tv USERNOTICE #chan :still here",
    "@msg-id=submysterygift;display-name=Eve;msg-param-mass-gift-count=5 :tmi.twitch.tv USERNOTICE #chan",
    "@msg-id=raid;msg-param-displayName=Fox;msg-param-viewerCount=42 :tmi.twitch.tv USERNOTICE #chan",
]


def log(conn, frame):
    with open(log_file, "a") as out:
        out.write(json.dumps({"conn": conn, "frame": frame}) + "\n")


async def read_login(ws, conn):
    for _ in range(3):
        log(conn, await ws.recv())


async def handler(ws, path=None):
    global connections
    connections += 1
    conn = connections
    scenario = scenarios[min(conn, len(scenarios)) - 1]
    try:
        await read_login(ws, conn)
        if scenario == "chat":
            await ws.send(BURST)
            await ws.send("\r\n".join(CHAT) + "\r\n")
            await ws.send("PING :tmi.twitch.tv")
            log(conn, await ws.recv())  # the PONG
            await ws.ping()
            await ws.send(b"binary frames are ignored")
            await ws.send("@display-name=Last :z PRIVMSG #chan :after the binary frame")
            await asyncio.sleep(0.1)
            await ws.close()
        elif scenario == "reconnect":
            await ws.send(BURST)
            await ws.send(":tmi.twitch.tv RECONNECT")
            await ws.wait_closed()
        elif scenario == "end":
            # The server ends the stream without a WebSocket close frame: TLS close, then TCP end.
            await ws.send(BURST)
            await asyncio.sleep(0.05)
            ws.transport.close()
        elif scenario == "cut":
            # The TCP end without even a TLS close.
            await ws.send(BURST)
            await asyncio.sleep(0.05)
            ws.transport.abort()
        elif scenario == "reset":
            # A reset is no end of stream: the connection broke.
            await ws.send(BURST)
            await asyncio.sleep(0.05)
            sock = ws.transport.get_extra_info("socket")
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            ws.transport.abort()
        elif scenario.startswith("pings"):
            # pings-N: only WebSocket pings, one every N ms for 12 N ms, then a close.
            interval = int(scenario.split("-")[1]) / 1000
            await ws.send(BURST)
            for _ in range(12):
                await asyncio.sleep(interval)
                await ws.ping()
            await ws.close()
        elif scenario == "quiet":
            await asyncio.sleep(30)
        elif scenario.startswith("flood"):
            # flood-N: N chat lines in messages of 100 lines, then a close.
            total = int(scenario.split("-")[1])
            await ws.send(BURST)
            line = CHAT[0] + "\r\n"
            for _ in range(total // 100):
                await ws.send(line * 100)
            await ws.close()
        elif scenario == "close":
            await ws.close()
    except websockets.ConnectionClosed:
        pass


async def stalled(reader, writer):
    await asyncio.sleep(30)  # accepts TCP, never answers TLS


async def main():
    logging.disable(logging.CRITICAL)  # the drop and quiet scenarios end connections rudely on purpose
    if scenarios == ["stall"]:
        server = await asyncio.start_server(stalled, "127.0.0.1", 0)
    else:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(f"{cert_dir}/server.pem", f"{cert_dir}/server.key")
        server = await websockets.serve(handler, "127.0.0.1", 0, ssl=context)
    port = server.sockets[0].getsockname()[1]
    print(port, flush=True)
    await asyncio.sleep(60)


asyncio.run(main())
