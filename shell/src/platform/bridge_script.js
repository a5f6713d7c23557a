// Injected at document start into the top frame of every shell window. Defines the bridge
// object only on pages of the private origin; the shell checks the origin again on every call.
(() => {
  if (location.protocol !== 'plenta:' || location.host !== 'localhost') return;
  if (window.__PLENTA_SHELL__) return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.plenta;
  if (!handler) return;
  const LABEL = __PLENTA_WINDOW_LABEL__;

  const call = (cmd, args) => {
    let sent;
    try {
      sent = handler.postMessage(JSON.stringify({ cmd, args: args === undefined ? {} : args }));
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
    return Promise.resolve(sent).then(
      (text) => {
        const answer = JSON.parse(text);
        if (answer.ok) return answer.value;
        throw answer.error;
      },
      (e) => {
        throw String(e && e.message ? e.message : e);
      },
    );
  };

  const listeners = new Map();
  let nextId = 1;
  const listen = (event, fn) => {
    const id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, fn);
    return () => {
      const set = listeners.get(event);
      if (set) set.delete(id);
    };
  };

  let closeHandlers = 0;
  const dispatch = async (message) => {
    const set = listeners.get(message.event);
    if (message.event === 'plenta:close-requested') {
      let prevented = false;
      const request = {
        event: message.event,
        windowLabel: LABEL,
        payload: null,
        preventDefault() {
          prevented = true;
        },
        isPreventDefault: () => prevented,
      };
      for (const fn of set ? [...set.values()] : []) {
        try {
          await fn(request);
        } catch (e) {
          console.error('Close request handler failed:', e);
        }
      }
      if (!prevented) await call('window:destroy', { label: LABEL }).catch(() => {});
      return;
    }
    if (!set) return;
    for (const fn of [...set.values()]) {
      try {
        fn({ event: message.event, windowLabel: LABEL, payload: message.payload });
      } catch (e) {
        console.error('Event listener failed:', e);
      }
    }
  };

  const windowHandle = (label) => {
    const op = (name, args) => call('window:' + name, Object.assign({ label }, args || {}));
    return {
      label,
      hide: () => op('hide'),
      show: () => op('show'),
      minimize: () => op('minimize'),
      unminimize: () => op('unminimize'),
      maximize: () => op('maximize'),
      unmaximize: () => op('unmaximize'),
      setFocus: () => op('set_focus'),
      close: () => op('close'),
      destroy: () => op('destroy'),
      setSize: (width, height) => op('set_size', { width, height }),
      setPosition: (x, y) => op('set_position', { x, y }),
      innerSize: () => op('inner_size'),
      outerPosition: () => op('outer_position'),
      scaleFactor: () => op('scale_factor'),
      isVisible: () => op('is_visible'),
      isMinimized: () => op('is_minimized'),
      startDragging: () => op('start_dragging'),
      setAlwaysOnTop: (alwaysOnTop) => op('set_always_on_top', { alwaysOnTop }),
      setFullscreen: (fullscreen) => op('set_fullscreen', { fullscreen }),
      setDecorations: (decorations) => op('set_decorations', { decorations }),
      setTitle: (title) => op('set_title', { title }),
      setTheme: (theme) => op('set_theme', { theme: theme === undefined ? null : theme }),
      // Only the window's own page hears its moves and close requests.
      onMoved: (fn) => {
        if (label !== LABEL) return Promise.reject('only the current window can be observed');
        return Promise.resolve(listen('plenta:window-moved', fn));
      },
      onCloseRequested: (fn) => {
        if (label !== LABEL) return Promise.reject('only the current window can be observed');
        const off = listen('plenta:close-requested', fn);
        closeHandlers += 1;
        return call('window:intercept_close', { label, enabled: true }).then(() => {
          let active = true;
          return () => {
            if (!active) return;
            active = false;
            off();
            closeHandlers -= 1;
            if (closeHandlers === 0)
              call('window:intercept_close', { label, enabled: false }).catch(() => {});
          };
        });
      },
    };
  };

  const shell = {
    invoke: (command, args) => call(String(command), args === undefined ? {} : args),
    listen: (event, fn) => Promise.resolve(listen(String(event), fn)),
    emit: (event, payload) => call('event:emit', { event: String(event), payload: payload === undefined ? null : payload }),
    emitTo: (label, event, payload) =>
      call('event:emit', { event: String(event), payload: payload === undefined ? null : payload, target: String(label) }),
    currentWindow: () => windowHandle(LABEL),
    getWindow: (label) => call('window:exists', { label: String(label) }).then((found) => (found ? windowHandle(String(label)) : null)),
    windowLabels: () => call('window:labels'),
    // Resolves once the window exists; rejects with the shell's text when it could not be made.
    createWindow: (label, options) =>
      new Promise((resolve, reject) => {
        let offCreated = null;
        let offFailed = null;
        const done = () => {
          offCreated && offCreated();
          offFailed && offFailed();
        };
        offCreated = listen('plenta:window-created', (e) => {
          if (e.payload && e.payload.label === label) {
            done();
            resolve(windowHandle(label));
          }
        });
        offFailed = listen('plenta:window-creation-failed', (e) => {
          if (e.payload && e.payload.label === label) {
            done();
            reject(e.payload.error);
          }
        });
        call('webview:create', { label: String(label), options: options || {} }).catch((e) => {
          done();
          reject(e);
        });
      }),
    autostart: {
      isEnabled: () => call('autostart:is_enabled'),
      enable: () => call('autostart:enable'),
      disable: () => call('autostart:disable'),
    },
    appInfo: () => call('app:info'),
  };
  Object.defineProperty(shell, '__dispatch', { value: dispatch });
  Object.freeze(shell);
  Object.defineProperty(window, '__PLENTA_SHELL__', { value: shell, configurable: false, enumerable: false, writable: false });

  // Drag regions: a press on an element that itself carries the attribute moves the window.
  window.addEventListener(
    'mousedown',
    (e) => {
      if (e.button !== 0 || !(e.target instanceof Element)) return;
      if (!e.target.hasAttribute('data-plenta-drag-region')) return;
      e.preventDefault();
      call('window:start_dragging', { label: LABEL }).catch(() => {});
    },
    true,
  );
})();
