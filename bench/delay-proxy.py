#!/usr/bin/env python3
"""A TCP relay on 127.0.0.1 that holds every chunk back for a while in both directions, so that
a server on loopback answers as a distant one would. Prints the port it listens on, then relays
to the target port until its standard input ends.

    delay-proxy.py TARGET_PORT DELAY_MS
"""

import asyncio
import sys

HOST = "127.0.0.1"


async def pump(reader, writer, delay):
    """Copies reader to writer, each chunk delay seconds after it came, in order."""
    loop = asyncio.get_running_loop()
    held = asyncio.Queue()

    async def send():
        while True:
            due, chunk = await held.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if not chunk:
                break
            writer.write(chunk)
            await writer.drain()
        writer.close()

    sender = asyncio.create_task(send())
    try:
        while True:
            chunk = await reader.read(256 * 1024)
            held.put_nowait((loop.time() + delay, chunk))
            if not chunk:
                break
    except ConnectionError:
        held.put_nowait((loop.time(), b""))
    await sender


async def main():
    target, delay = int(sys.argv[1]), int(sys.argv[2]) / 1000.0

    async def relay(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection(HOST, target)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pump(client_reader, server_writer, delay),
                             pump(server_reader, client_writer, delay),
                             return_exceptions=True)

    server = await asyncio.start_server(relay, HOST, 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    loop = asyncio.get_running_loop()
    # Ends with its standard input, so that it never outlives the script that started it.
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
