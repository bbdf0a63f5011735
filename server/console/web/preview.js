// SPDX-License-Identifier: Apache-2.0
// The live preview beside the settings: the camera's picture fetched again
// and again while the page is shown (at most every PERIOD_MS), and at once
// when console.js hears a change, so a setting shows within a frame. The
// server makes a picture only when asked: a hidden page asks for none.
'use strict';

(() => {
  const PERIOD_MS = 120;
  const RETRY_MS = 3000;
  const WIDTH = 640;
  const HEIGHT = 360;
  const preview = { busy: false, again: false, timer: null, frames: 0, off: false };

  function schedule(ms) {
    clearTimeout(preview.timer);
    preview.timer = setTimeout(frame, ms);
  }

  async function frame() {
    const canvas = document.getElementById('preview-canvas');
    if (!canvas || preview.off || document.hidden) return;
    if (preview.busy) {
      preview.again = true;
      return;
    }
    preview.busy = true;
    preview.again = false;
    clearTimeout(preview.timer);
    const started = performance.now();
    let wait = PERIOD_MS;
    try {
      const response = await fetch(`/api/preview.jpg?width=${WIDTH}&height=${HEIGHT}`, { cache: 'no-store' });
      if (response.status === 503) {
        // This camera serves no pictures: the panel says so and asks no more.
        preview.off = true;
        document.getElementById('preview').classList.add('none');
        document.getElementById('preview-note').textContent = 'no pictures from this camera';
        return;
      }
      if (!response.ok) throw new Error(`preview: ${response.status}`);
      const image = await createImageBitmap(await response.blob());
      canvas.getContext('2d').drawImage(image, 0, 0, canvas.width, canvas.height);
      image.close();
      preview.frames++;
      canvas.dataset.frames = String(preview.frames);
      document.getElementById('preview-note').textContent = `${Math.round(performance.now() - started)} ms a frame`;
    } catch (error) {
      wait = RETRY_MS;
    } finally {
      preview.busy = false;
      if (!preview.off) schedule(preview.again ? 0 : Math.max(0, wait - (performance.now() - started)));
    }
  }

  document.addEventListener('camera-change', () => { if (!preview.off) frame(); });
  document.addEventListener('visibilitychange', () => { if (!document.hidden) frame(); });
  document.addEventListener('DOMContentLoaded', frame);
})();
