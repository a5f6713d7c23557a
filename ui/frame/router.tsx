// A small client-side router over the History API. Pages read the current path
// with `useLocation`, move with `navigate` and `Link`, and `loadPage` does a full
// page load where a fresh frame is wanted (error screen, session expiry).
import type { ComponentChildren, JSX } from 'preact';
import { useEffect, useState } from 'preact/hooks';

type Listener = () => void;

const listeners = new Set<Listener>();
let popstateAttached = false;

function notify(): void {
  for (const listener of [...listeners]) listener();
}

function attachPopstate(): void {
  if (popstateAttached || typeof window === 'undefined') return;
  popstateAttached = true;
  window.addEventListener('popstate', notify);
}

export function currentPath(): string {
  return typeof window === 'undefined' ? '/' : window.location.pathname || '/';
}

/** Subscribes to every change of the current address; returns the unsubscribe operation. */
export function onLocationChange(listener: Listener): () => void {
  attachPopstate();
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export interface NavigateOptions {
  replace?: boolean;
}

/** Client-side navigation: no page load, the frame and its providers stay. */
export function navigate(to: string, options: NavigateOptions = {}): void {
  const url = new URL(to, window.location.href);
  const target = url.pathname + url.search + url.hash;
  const here = window.location.pathname + window.location.search + window.location.hash;
  if (options.replace) {
    window.history.replaceState(null, '', target);
  } else if (target !== here) {
    window.history.pushState(null, '', target);
  } else {
    return;
  }
  notify();
}

/** A full page load of `path`, which rebuilds the whole frame. */
export function loadPage(path: string): void {
  window.location.assign(path);
}

export function useLocation(): string {
  const [path, setPath] = useState(currentPath);
  useEffect(() => {
    const update = () => setPath(currentPath());
    const off = onLocationChange(update);
    update();
    return off;
  }, []);
  return path;
}

/** True when `path` is `prefix` itself or lies below it ("/settings" matches "/settings/general"). */
export function pathStartsWith(path: string, prefix: string): boolean {
  return path === prefix || path.startsWith(prefix.endsWith('/') ? prefix : prefix + '/');
}

type AnchorProps = JSX.HTMLAttributes<HTMLAnchorElement>;

export interface LinkProps extends Omit<AnchorProps, 'href'> {
  href: string;
  replace?: boolean;
  children?: ComponentChildren;
}

export function Link({ href, replace, onClick, ...rest }: LinkProps) {
  const handleClick = (event: JSX.TargetedMouseEvent<HTMLAnchorElement>) => {
    if (onClick) (onClick as (e: JSX.TargetedMouseEvent<HTMLAnchorElement>) => void)(event);
    if (event.defaultPrevented) return;
    if (event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey)
      return;
    event.preventDefault();
    navigate(href, { replace });
  };
  return <a href={href} onClick={handleClick} {...rest} />;
}

/** Navigates once when rendered; renders nothing. */
export function Redirect({ to, replace = true }: { to: string; replace?: boolean }) {
  useEffect(() => {
    navigate(to, { replace });
  }, [to, replace]);
  return null;
}
